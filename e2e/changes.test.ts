// The Changes tab, the diff panel and the commit box on temporary repositories: folder rows, hunk
// staging, a binary file, a rejecting pre-commit hook and the message draft.

import assert from "node:assert/strict";
import { chmodSync, cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import {
  commandCount,
  count,
  countCommands,
  git,
  makeRepo,
  roundTrip,
  text,
  waitForStoredText,
} from "./main-window-fixture.ts";
import { typeInto } from "./user-input.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const texts = (session: Session, selector: string) =>
  session.execute<string[]>("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);

/** Clicks the first element matching the selector whose text is `label`. */
const clickText = (session: Session, selector: string, label: string) =>
  session.execute<boolean>(
    "const e = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent === arguments[1]); if (e) e.click(); return !!e;",
    selector,
    label,
  );

const programs: Program[] = [];
async function start(repo: string, prepareHome?: (home: string) => void): Promise<Program> {
  const program = await launchProgram({ args: ["open", repo], prepareHome });
  programs.push(program);
  await program.session.waitFor(
    "the changes list",
    async () => (await count(program.session, ".staging__section-header")) === 2,
  );
  // No diff tool is configured here, so the page says so once; that dialog is not under test.
  await program.session
    .waitFor(
      "the diff tool notice",
      async () => clickText(program.session, ".no-diff-tool-dialog button", "Got it"),
      3000,
    )
    .catch(() => undefined);
  return program;
}
const open = async (repo: string) => (await start(repo)).session;

/** A repository the program can commit in: its home has no Git identity of its own. */
function committable(name: string): string {
  const repo = makeRepo(name);
  git(repo, "config", "user.name", "Ada");
  git(repo, "config", "user.email", "ada@example.com");
  return repo;
}
after(async () => {
  for (const program of programs) await program.stop();
});

const refresh = (session: Session) =>
  session.execute<void>("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");

describe("the changes list", () => {
  it("merges single folders, splits them when a file joins above, and counts lines after the rows", async () => {
    const repo = makeRepo("tree-repo");
    mkdirSync(join(repo, "a/b/c"), { recursive: true });
    for (const name of ["x.txt", "y.txt"]) {
      writeFileSync(join(repo, "a/b/c", name), "one\n");
      git(repo, "add", `a/b/c/${name}`);
    }
    git(repo, "commit", "-q", "-m", "files");
    writeFileSync(join(repo, "a/b/c/x.txt"), "one\ntwo\n");
    writeFileSync(join(repo, "a/b/c/y.txt"), "changed\n");
    const session = await open(repo);
    await session.waitFor(
      "the merged folder",
      async () => (await texts(session, ".staging__folder-name")).join() === "a/b/c",
    );
    assert.equal(await text(session, ".staging__folder-count"), "2 files");
    await session.waitFor(
      "line counts",
      async () => (await texts(session, ".file-row .line-counts")).join() === "+1,+1-1",
    );

    writeFileSync(join(repo, "a/z.txt"), "new\n");
    await refresh(session);
    await session.waitFor(
      "the split folder",
      async () => (await texts(session, ".staging__folder-name")).join() === "a,b/c",
    );
    assert.deepEqual(await texts(session, ".file-row__path"), ["x.txt", "y.txt", "z.txt"]);
  });
  it("stages an untracked directory through its folder checkbox and Stage Selected", async () => {
    const repo = makeRepo("untracked-repo");
    mkdirSync(join(repo, "tools/bin"), { recursive: true });
    writeFileSync(join(repo, "tools/bin/run.sh"), "echo\n");
    const session = await open(repo);
    await session.waitFor("the untracked folder", async () =>
      (await texts(session, ".staging__folder-count")).includes("Untracked directory"),
    );
    await session.click(".staging__folder-row input[type=checkbox]");
    await clickText(session, "button", "Stage Selected");
    await session.waitFor(
      "the staged file",
      async () => git(repo, "diff", "--cached", "--name-only").trim() === "tools/bin/run.sh",
    );
  });

  it("puts only the visible rows of 2,000 files in the page and counts each at most once per status", async () => {
    const repo = makeRepo("large-repo");
    for (let i = 0; i < 2_000; i += 1) writeFileSync(join(repo, `f${String(i).padStart(4, "0")}.txt`), "one\n");
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "many");
    for (let i = 0; i < 2_000; i += 1) writeFileSync(join(repo, `f${String(i).padStart(4, "0")}.txt`), "one\ntwo\n");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await countCommands(session);
    await session.waitFor("the file rows", async () => (await count(session, ".file-row")) > 10, 30_000);
    const rows = await count(session, ".file-row");
    assert.ok(rows < 100, `${rows} rows in the page`);
    // Counts are asked a few at a time, the next few when the last have been answered; once every
    // row in view shows its counts, nothing is left to ask until a new status arrives.
    await session.waitFor(
      "the counts of the rows in view",
      async () =>
        session.execute<boolean>(`
          const list = document.querySelector(".staging__list");
          const top = list.scrollTop, bottom = top + list.clientHeight;
          const inView = [...list.querySelectorAll(".virtual-list__row")].filter((row) => {
            const y = row.offsetTop;
            return y >= top && y + row.offsetHeight <= bottom && row.querySelector(".file-row");
          });
          return inView.length > 0 && inView.every((row) => row.querySelector(".line-counts"));`),
      30_000,
    );
    const asked = await commandCount(session, "get_numstat");
    assert.ok(asked <= rows, `${asked} counts asked for ${rows} rows`);
    await roundTrip(session);
    await roundTrip(session);
    assert.equal(await commandCount(session, "get_numstat"), asked, "no counts asked again without a new status");
  });
});

describe("the diff panel", () => {
  it("stages one hunk of the selected file and shows a binary file as changed", async () => {
    const repo = makeRepo("hunk-repo");
    const lines = Array.from({ length: 30 }, (_, i) => `line ${i}`);
    writeFileSync(join(repo, "long.txt"), `${lines.join("\n")}\n`);
    writeFileSync(join(repo, "logo.bin"), Buffer.from([0, 1, 2, 3]));
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "content");
    lines[1] = "first change";
    lines[28] = "second change";
    writeFileSync(join(repo, "long.txt"), `${lines.join("\n")}\n`);
    writeFileSync(join(repo, "logo.bin"), Buffer.from([0, 9, 9, 9]));
    const session = await open(repo);

    await session.waitFor("the file row", async () => clickText(session, ".file-row__path", "long.txt"));
    await session.waitFor("two hunks", async () => (await count(session, ".diff-hunk__stage-btn")) === 2);
    await session.click(".diff-hunk__stage-btn");
    await session.waitFor("the staged hunk", async () =>
      git(repo, "diff", "--cached", "--", "long.txt").includes("+first change"),
    );
    assert.equal(git(repo, "diff", "--cached", "--", "long.txt").includes("second change"), false);
    await session.waitFor("the reloaded diff", async () => (await count(session, ".diff-hunk__stage-btn")) === 1);

    await clickText(session, ".file-row__path", "logo.bin");
    await session.waitFor(
      "the binary notice",
      async () => (await text(session, ".diff-panel__body")) === "Binary file changed",
    );
  });
});

describe("committing", () => {
  it("shows a rejecting pre-commit hook and commits without hooks on request", async () => {
    const repo = committable("hook-repo");
    writeFileSync(join(repo, ".git/hooks/pre-commit"), "#!/bin/sh\necho 'lint failed'\nexit 1\n");
    chmodSync(join(repo, ".git/hooks/pre-commit"), 0o755);
    writeFileSync(join(repo, "README.md"), "hello again\n");
    git(repo, "add", "README.md");
    const session = await open(repo);

    await typeInto(session, ".commit-box__subject", "Blocked by the hook");
    await session.waitFor(
      "the commit button",
      async () => (await text(session, ".commit-box__primary")) === "Commit (1)",
    );
    await session.click(".commit-box__primary");
    await session.waitFor("the rejection dialog", async () => (await count(session, ".commit-hook-dialog")) === 1);
    assert.equal(await text(session, ".commit-hook-dialog p"), "The pre-commit hook exited with status 1.");
    assert.equal(await text(session, ".staging__commit-progress--banner .hook-banner__title"), "Commit hook failed");
    assert.match((await text(session, ".hook-output")) ?? "", /lint failed/);

    await clickText(session, ".commit-hook-dialog button", "Commit without hooks");
    await session.waitFor(
      "the commit",
      async () => git(repo, "log", "-1", "--format=%s").trim() === "Blocked by the hook",
    );
    await session.waitFor(
      "the emptied subject",
      async () =>
        (await session.execute<string>("return document.querySelector('.commit-box__subject').value;")) === "",
    );
  });

  it("keeps the typed message as this repository's draft across a restart, with the subject hint", async () => {
    const repo = committable("draft-repo");
    const other = committable("other-repo");
    for (const folder of [repo, other]) {
      writeFileSync(join(folder, "README.md"), "draft\n");
      git(folder, "add", "README.md");
    }
    const first = await start(repo);
    await typeInto(first.session, ".commit-box__subject", "x".repeat(73));
    await typeInto(first.session, ".commit-box__body", "The body");
    assert.equal(await text(first.session, ".commit-box__counter"), "73/72");
    assert.equal(await text(first.session, ".commit-box__hint--error"), "Subject line exceeds 72 characters");

    await waitForStoredText(first.session, first.home, "The body");
    const saved = mkdtempSync(join(tmpdir(), "pelmor-home-"));
    cpSync(first.home, saved, { recursive: true });
    await first.stop();
    const elsewhere = await start(other, (home) => cpSync(saved, home, { recursive: true }));
    const fieldValue = (session: Session, selector: string) =>
      session.execute<string | null>("return document.querySelector(arguments[0])?.value ?? null;", selector);
    // The commit box takes its draft when it appears, which start() has waited for.
    assert.equal(await count(elsewhere.session, ".commit-box__subject"), 1);
    assert.equal(await fieldValue(elsewhere.session, ".commit-box__subject"), "");
    await elsewhere.stop();

    const again = await start(repo, (home) => cpSync(saved, home, { recursive: true }));
    rmSync(saved, { recursive: true, force: true });
    await again.session.waitFor(
      "the restored draft",
      async () => (await fieldValue(again.session, ".commit-box__body")) === "The body",
    );
    assert.equal(await fieldValue(again.session, ".commit-box__subject"), "x".repeat(73));
    await again.session.waitFor(
      "the commit button",
      async () => (await text(again.session, ".commit-box__primary")) === "Commit (1)",
    );
    await again.session.click(".commit-box__primary");
    await again.session.waitFor(
      "the commit",
      async () => git(repo, "log", "-1", "--format=%s").trim() === "x".repeat(73),
    );
    await again.session.waitFor(
      "the emptied subject",
      async () => (await fieldValue(again.session, ".commit-box__subject")) === "",
    );
  });
});
