// Journeys through the Changes tab as a user makes them, in both backends, each checked against
// git's own view of the same repository: badges of a staged rename, an addition, a deletion and a
// type change, the diffs of the rename and the type change, a diff that keeps its place while
// another file is staged, a message-only amend, a merge conflict taken from our side and committed,
// a stash that conflicts on pop and a three-way patch import that conflicts.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { clickButton, git, makeRepo, openForActions, queueDialogAnswers } from "./main-window-fixture.ts";
import { typeInto } from "./user-input.ts";
import { type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const open = (repo: string, backendMode: string) => openForActions(programs, repo, { backendMode });

const refresh = (session: Session) =>
  session.execute<void>("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");

/** "staged R renamed.txt": each file row of the list, in order. */
const fileRows = (session: Session) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll(".file-row")].map((row) =>
       (row.querySelector(".file-row__icon--staged") ? "staged " : "unstaged ") +
       row.querySelector(".status-badge").textContent + " " + row.title);`,
  );

/** The same rows as git's short status gives them: each side's own letter, untracked as added. */
function gitRows(repo: string): string[] {
  const staged: string[] = [];
  const unstaged: string[] = [];
  for (const line of git(repo, "status", "--porcelain=v1", "-uall").split("\n")) {
    if (line.length < 4) continue;
    const [x, y] = [line[0], line[1]];
    const path = line.slice(3).split(" -> ").pop()!;
    if (x !== " " && x !== "?") staged.push(`staged ${x} ${path}`);
    if (y !== " ") unstaged.push(`unstaged ${y === "?" ? "A" : y} ${path}`);
  }
  return [...staged.sort(), ...unstaged.sort()];
}

const conflictRows = (session: Session) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll(".staging__conflict-row")].map((row) =>
       row.querySelector(".staging__conflict-path").textContent + " " + row.querySelector(".staging__conflict-type").textContent);`,
  );

const sectionTitles = (session: Session) =>
  session.execute<string[]>(
    "return [...document.querySelectorAll('.staging__section-title')].map((e) => e.textContent);",
  );

const unmerged = (repo: string) => git(repo, "diff", "--name-only", "--diff-filter=U").trim();

/** Waits until the window lists exactly these conflicts, with no file row for them. */
async function waitForConflicts(session: Session, expected: string[]): Promise<void> {
  await refresh(session);
  await session.waitFor(
    `the conflicts ${expected.join(", ")}`,
    async () => JSON.stringify(await conflictRows(session)) === JSON.stringify(expected),
    30_000,
  );
  const paths = expected.map((row) => row.split(" ")[0]);
  const listed = await fileRows(session);
  assert.deepEqual(
    listed.filter((row) => paths.includes(row.split(" ").pop()!)),
    [],
    "a conflicted path is no ordinary file row",
  );
  assert.ok((await sectionTitles(session)).includes(`Conflicts · ${expected.length} file`));
}

/** Clicks a button of a conflict row by its label. */
const clickConflictButton = (session: Session, path: string, label: string) =>
  session.waitFor(`${label} on ${path}`, () =>
    session.execute<boolean>(
      `const row = [...document.querySelectorAll(".staging__conflict-row")].find((r) => r.querySelector(".staging__conflict-path").textContent === arguments[0]);
       const button = row && [...row.querySelectorAll("button")].find((b) => b.textContent === arguments[1] && !b.disabled);
       if (button) button.click();
       return !!button;`,
      path,
      label,
    ),
  );

const numbered = (count: number, word: string) =>
  Array.from({ length: count }, (_, i) => `${word} ${i + 1}`).join("\n") + "\n";

for (const backendMode of ["Default", "GitCliOnly"]) {
  describe(`the changes tab, backend ${backendMode}`, () => {
    const repo = makeRepo(`journeys-${backendMode}`);
    writeFileSync(join(repo, "a.txt"), "alpha\nbase\nomega\n");
    writeFileSync(join(repo, "old.txt"), "moved content\n");
    writeFileSync(join(repo, "gone.txt"), "to be deleted\n");
    writeFileSync(join(repo, "long.txt"), numbered(300, "line"));
    writeFileSync(join(repo, "kind.txt"), "a file, later a link\n");
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "base");
    let session: Session;

    it("badges a staged rename, an addition and a deletion as git does, and keeps the diff in place", async () => {
      git(repo, "mv", "old.txt", "renamed.txt");
      writeFileSync(join(repo, "fresh.txt"), "new\n");
      git(repo, "add", "fresh.txt");
      rmSync(join(repo, "gone.txt"));
      writeFileSync(join(repo, "loose.txt"), "untracked\n");
      writeFileSync(join(repo, "long.txt"), numbered(300, "changed line"));
      rmSync(join(repo, "kind.txt"));
      symlinkSync("long.txt", join(repo, "kind.txt"));
      session = await open(repo, backendMode);
      const expected = gitRows(repo);
      assert.deepEqual(expected, [
        "staged A fresh.txt",
        "staged R renamed.txt",
        "unstaged A loose.txt",
        "unstaged D gone.txt",
        "unstaged M long.txt",
        "unstaged T kind.txt",
      ]);
      await session.waitFor(
        "the rows with git's letters",
        async () => JSON.stringify((await fileRows(session)).sort()) === JSON.stringify([...expected].sort()),
        30_000,
      );

      // The staged rename reads as git counts and shows it: nothing changed in its content.
      assert.match(git(repo, "diff", "--cached", "--numstat", "-M"), /^0\t0\told\.txt => renamed\.txt$/m);
      await session.execute<void>(
        `[...document.querySelectorAll(".file-row")].find((r) => r.title === "renamed.txt").click();`,
      );
      await session.waitFor("the rename's diff", () =>
        session.execute<boolean>(
          `return document.querySelector(".diff-panel__title")?.textContent.includes("renamed.txt") &&
             !!document.querySelector(".diff-panel__placeholder:not(:empty)") &&
             !document.querySelector(".diff-panel__body")?.textContent.includes("Loading diff...");`,
        ),
      );
      assert.deepEqual(
        await session.execute<{ inserted: number; counts: string }>(
          `return { inserted: document.querySelectorAll(".diff-line--insert").length,
                    counts: [...document.querySelectorAll(".file-row")].find((r) => r.title === "renamed.txt")
                      .querySelector(".line-counts").textContent };`,
        ),
        { inserted: 0, counts: "" },
      );

      // The type change's diff holds the lines git's does, and no header line of its second patch.
      assert.match(git(repo, "diff", "--numstat", "--", "kind.txt"), /^1\t1\tkind\.txt$/m);
      await session.execute<void>(
        `[...document.querySelectorAll(".file-row")].find((r) => r.title === "kind.txt").click();`,
      );
      await session.waitFor("the type change's diff", () =>
        session.execute<boolean>(
          `return document.querySelector(".diff-panel__title")?.textContent.includes("kind.txt") &&
             document.querySelectorAll(".diff-panel__hunk-header").length === 2;`,
        ),
      );
      assert.deepEqual(
        await session.execute<string[]>(
          `return [...document.querySelectorAll(".diff-line--insert, .diff-line--delete")].map((row) =>
             row.querySelector(".diff-line__code").textContent);`,
        ),
        // A link's target ends without a newline, which the line's mark says as git's diff does.
        ["-a file, later a link", "+long.txtNo newline at end of file"],
      );

      // The long diff, scrolled down, stays put while another file is staged.
      await session.execute<void>(
        `[...document.querySelectorAll(".file-row")].find((r) => r.title === "long.txt").click();`,
      );
      await session.waitFor("the long diff", async () =>
        session.execute<boolean>("return document.querySelectorAll('.diff-line--insert').length === 300;"),
      );
      const scrolled = await session.execute<number>(
        `const body = document.querySelector(".diff-panel__body");
         body.scrollTop = 2000;
         window.__diffReloads = 0;
         window.__diffWatch = new MutationObserver(() => {
           if (body.textContent.includes("Loading diff...")) window.__diffReloads += 1;
         });
         window.__diffWatch.observe(body, { subtree: true, childList: true, characterData: true });
         return body.scrollTop;`,
      );
      assert.ok(scrolled > 0);
      await session.execute<void>(
        `[...document.querySelectorAll(".file-row")].find((r) => r.title === "loose.txt")
           .querySelector("button[aria-label='Stage file']").click();`,
      );
      await session.waitFor(
        "loose.txt staged",
        async () =>
          git(repo, "diff", "--cached", "--name-only").includes("loose.txt") &&
          (await fileRows(session)).includes("staged A loose.txt"),
      );
      await refresh(session);
      const after = await session.execute<{ reloads: number; top: number; inserted: number }>(
        `window.__diffWatch.disconnect();
         return { reloads: window.__diffReloads, top: document.querySelector(".diff-panel__body").scrollTop,
                  inserted: document.querySelectorAll(".diff-line--insert").length };`,
      );
      assert.deepEqual(after, { reloads: 0, top: scrolled, inserted: 300 });

      // Committed from the box: git records the rename.
      await typeInto(session, ".commit-box__subject", "Move old.txt");
      await clickButton(session, "Commit (3)", ".commit-box__primary");
      await session.waitFor("the commit", async () => git(repo, "log", "-1", "--format=%s").trim() === "Move old.txt");
      assert.match(git(repo, "show", "--name-status", "-M", "--format=", "HEAD"), /^R100\told\.txt\trenamed\.txt$/m);
    });

    it("amends the latest commit's message with nothing staged", async () => {
      git(repo, "add", "-A");
      git(repo, "commit", "-q", "-m", "tidy");
      await refresh(session);
      await session.waitFor("a clean tree", async () => (await fileRows(session)).length === 0);
      const commits = git(repo, "rev-list", "--count", "HEAD").trim();
      await session.click(".commit-box__amend input");
      await session.waitFor("HEAD's message in the box", () =>
        session.execute<boolean>("return document.querySelector('.commit-box__subject').value === 'tidy';"),
      );
      await typeInto(session, ".commit-box__subject", "Tidy up after the move");
      await clickButton(session, "Amend (0)", ".commit-box__primary");
      await session.waitFor(
        "the reworded commit",
        async () => git(repo, "log", "-1", "--format=%s").trim() === "Tidy up after the move",
      );
      assert.equal(git(repo, "rev-list", "--count", "HEAD").trim(), commits);
    });

    it("shows a merge conflict with its combined diff, takes our side and commits the merge", async () => {
      git(repo, "checkout", "-q", "-b", "topic");
      writeFileSync(join(repo, "a.txt"), "alpha\ntopic\nbeta\nomega\n");
      git(repo, "commit", "-q", "-am", "topic change");
      git(repo, "checkout", "-q", "main");
      writeFileSync(join(repo, "a.txt"), "alpha\nmain\nomega\n");
      git(repo, "commit", "-q", "-am", "main change");
      assert.throws(() => git(repo, "merge", "topic"));
      assert.equal(unmerged(repo), "a.txt");
      await waitForConflicts(session, ["a.txt both modified"]);

      // git's combined diff: the lines one side lacks are drawn as added, and no hunk is offered.
      await session.execute<void>(
        `[...document.querySelectorAll(".staging__conflict-row")].find((r) => r.textContent.includes("a.txt")).click();`,
      );
      const diff = await session.waitFor("the conflicted diff", async () => {
        const seen = await session.execute<{ inserted: string[]; buttons: number }>(
          `return { inserted: [...document.querySelectorAll(".diff-line--insert .diff-line__code")].map((e) => e.textContent),
                    buttons: document.querySelectorAll(".diff-hunk__stage-btn").length };`,
        );
        return seen.inserted.length > 0 && seen;
      });
      assert.deepEqual(diff, {
        inserted: ["+<<<<<<< HEAD", "+main", "+=======", "+topic", "+beta", "+>>>>>>> topic"],
        buttons: 0,
      });

      // A later status reply keeps the conflicted file shown.
      writeFileSync(join(repo, "note.txt"), "aside\n");
      await refresh(session);
      await session.waitFor("the next status", async () => (await fileRows(session)).includes("unstaged A note.txt"));
      assert.equal(
        await session.execute<string>("return document.querySelector('.diff-panel__title').textContent;"),
        "a.txt",
      );
      assert.equal(await session.execute<number>("return document.querySelectorAll('.diff-line--insert').length;"), 6);
      rmSync(join(repo, "note.txt"));

      await clickConflictButton(session, "a.txt", "Ours");
      await session.waitFor(
        "our side taken",
        async () => unmerged(repo) === "" && (await conflictRows(session)).length === 0,
      );
      assert.equal(readFileSync(join(repo, "a.txt"), "utf8"), "alpha\nmain\nomega\n");
      await clickButton(session, "Commit Merge", ".merge-banner button");
      await session.waitFor("the merge commit", async () =>
        git(repo, "log", "-1", "--format=%P").trim().split(" ").length === 2 ? true : undefined,
      );
      assert.equal(git(repo, "show", "HEAD:a.txt"), "alpha\nmain\nomega\n");
      assert.equal(git(repo, "status", "--porcelain"), "");
    });

    it("stages a file that still holds conflict markers on Resolve, says so, and counts it unresolved", async () => {
      git(repo, "checkout", "-q", "-b", "marked");
      writeFileSync(join(repo, "a.txt"), "alpha\nmarked\nomega\n");
      git(repo, "commit", "-q", "-am", "marked change");
      git(repo, "checkout", "-q", "main");
      writeFileSync(join(repo, "a.txt"), "alpha\nours\nomega\n");
      git(repo, "commit", "-q", "-am", "ours change");
      assert.throws(() => git(repo, "merge", "marked"));
      await waitForConflicts(session, ["a.txt both modified"]);

      await clickConflictButton(session, "a.txt", "Resolve");
      const toast = await session.waitFor("the toast of the staged file", async () => {
        const shown = await session.execute<string | null>(
          "return document.querySelector('.toast--visible .toast__message')?.textContent ?? null;",
        );
        return shown?.startsWith("Staged a.txt") ? shown : null;
      });
      // git took the file as resolved; its markers are still in the staged content.
      assert.equal(unmerged(repo), "");
      const markers = git(repo, "show", ":a.txt")
        .split("\n")
        .filter((line) => /^(<<<<<<<|=======|>>>>>>>)/.test(line)).length;
      assert.equal(markers, 3);
      assert.equal(toast, `Staged a.txt, but it still holds ${markers} conflict markers: not resolved yet`);
      const banner = await session.waitFor("the banner's count", async () => {
        const shown = await session.execute<string | null>(
          "return document.querySelector('.merge-banner__text')?.textContent ?? null;",
        );
        return shown?.includes("remaining") ? shown : null;
      });
      assert.match(banner, / - 1 conflict remaining$/);

      writeFileSync(join(repo, "a.txt"), "alpha\nours\nmarked\nomega\n");
      git(repo, "add", "a.txt");
      await refresh(session);
      await session.waitFor("the merge ready to commit", async () =>
        (
          (await session.execute<string | null>(
            "return document.querySelector('.merge-banner__text')?.textContent ?? null;",
          )) ?? ""
        ).startsWith("All conflicts resolved"),
      );
      git(repo, "merge", "--abort");
    });

    it("lists the conflict a stash leaves on pop, with no operation in progress, and takes its side", async () => {
      writeFileSync(join(repo, "a.txt"), "alpha\nstashed\nomega\n");
      git(repo, "stash", "push", "-q");
      writeFileSync(join(repo, "a.txt"), "alpha\ncommitted\nomega\n");
      git(repo, "commit", "-q", "-am", "committed change");
      await refresh(session);
      await clickButton(session, "Stashes");
      await clickButton(session, "Pop");
      await session.waitFor("the conflicted pop", async () => unmerged(repo) === "a.txt", 30_000);
      await clickButton(session, "Branches").catch(() => undefined);
      await waitForConflicts(session, ["a.txt both modified"]);
      assert.equal(await session.execute<number>("return document.querySelectorAll('.merge-banner').length;"), 0);

      await clickConflictButton(session, "a.txt", "Theirs");
      await session.waitFor(
        "their side taken",
        async () => unmerged(repo) === "" && (await conflictRows(session)).length === 0,
      );
      assert.equal(readFileSync(join(repo, "a.txt"), "utf8"), "alpha\nstashed\nomega\n");
      git(repo, "reset", "-q", "--hard");
      git(repo, "stash", "drop", "-q");
    });

    it("lists the conflicts of a three-way patch import", async () => {
      writeFileSync(join(repo, "a.txt"), "alpha\npatched\nomega\n");
      const patch = join(mkdtempSync(join(tmpdir(), "pelmor-patch-")), "change.patch");
      writeFileSync(patch, git(repo, "diff"));
      git(repo, "checkout", "-q", "--", "a.txt");
      writeFileSync(join(repo, "a.txt"), "alpha\nlocal\nomega\n");
      git(repo, "commit", "-q", "-am", "local change");
      await refresh(session);
      await queueDialogAnswers(session, patch, "Apply Patch", "Try 3-way apply");
      await clickButton(session, "More");
      await clickButton(session, "Import patch...");
      await session.waitFor("the conflicted import", async () => unmerged(repo) === "a.txt", 30_000);
      await waitForConflicts(session, ["a.txt both modified"]);
      git(repo, "reset", "-q", "--hard");
    });

    it("switches branches over an uninitialised submodule without offering to stash", async () => {
      const library = makeRepo(`library-${backendMode}`);
      const superproject = makeRepo(`super-${backendMode}`);
      git(superproject, "-c", "protocol.file.allow=always", "submodule", "add", "-q", library, "lib");
      git(superproject, "commit", "-q", "-m", "add lib");
      git(superproject, "branch", "other");
      git(superproject, "submodule", "deinit", "-q", "-f", "lib");
      assert.equal(git(superproject, "status", "--porcelain"), "");
      const other = await open(superproject, backendMode);
      await other.waitFor("the uninitialised submodule", () =>
        other.execute<boolean>("return !!document.querySelector('.submodule-row__state--uninitialised');"),
      );
      // An offer to stash would take this answer and cancel the switch.
      await queueDialogAnswers(other, null);
      await other.execute<void>("document.querySelector('[data-branch=\"other\"] .sidebar__switch').click();");
      await other.waitFor(
        "the switch",
        async () => git(superproject, "rev-parse", "--abbrev-ref", "HEAD").trim() === "other",
      );
      assert.equal(git(superproject, "stash", "list"), "");
    });
  });
}
