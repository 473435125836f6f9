// Fetch, pull and push from the title bar and the sidebar against bare remotes on disk: the toasts
// they end in, the strategy choice of a diverged branch, the explanation of a rejected push, and
// the sidebar's native menu answered by the test build's scripted choice.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git } from "./main-window-fixture.ts";
import { typeInto } from "./user-input.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** A bare remote with one commit on main, a clone to open and a second clone to push from. */
function makeRemotePair() {
  const root = mkdtempSync(join(tmpdir(), "pelmor-sync-"));
  const bare = join(root, "origin.git");
  const seed = join(root, "seed");
  execFileSync("git", ["init", "-q", "--bare", "-b", "main", bare]);
  execFileSync("git", ["clone", "-q", bare, seed]);
  writeFileSync(join(seed, "README.md"), "hello\n");
  git(seed, "add", "README.md");
  git(seed, "commit", "-q", "-m", "first");
  git(seed, "push", "-q", "origin", "main");
  const work = join(root, "work");
  execFileSync("git", ["clone", "-q", bare, work]);
  git(work, "config", "user.name", "Ada");
  git(work, "config", "user.email", "ada@example.com");
  return { seed, work };
}

function commitIn(repo: string, file: string, text: string, push = false) {
  writeFileSync(join(repo, file), text);
  git(repo, "add", file);
  git(repo, "commit", "-q", "-m", `change ${file}`);
  if (push) git(repo, "push", "-q", "origin", "main");
}

async function open(repo: string): Promise<Session> {
  const program = await launchProgram({ args: ["open", repo] });
  programs.push(program);
  const { session } = program;
  await session.waitFor("the sidebar's branches", async () => (await count(session, ".sidebar__branch")) > 0, 30_000);
  await dismissDiffToolNotice(session);
  // Every toast the page shows, in order.
  await session.execute<void>(`
    window.__toasts = [];
    let shown = null;
    new MutationObserver(() => {
      const message = document.querySelector(".toast--visible .toast__message")?.textContent ?? null;
      if (message !== null && message !== shown) window.__toasts.push(message);
      shown = message;
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });`);
  return session;
}

const toasts = (session: Session) => session.execute<string[]>("return window.__toasts;");
const clearToasts = (session: Session) => session.execute<void>("window.__toasts = [];");

// A wait that ends without the toast says which ones came instead.
const toast = (session: Session, message: string) =>
  session
    .waitFor(`the toast "${message}"`, async () => (await toasts(session)).includes(message), 60_000)
    .catch(async (error: unknown) => {
      throw new Error(`${String(error)}; the toasts shown: ${JSON.stringify(await toasts(session))}`);
    });

/** Clicks the enabled button whose label or text is `label`, once it is enabled. */
const press = (session: Session, label: string) =>
  session.waitFor(`the button "${label}"`, () =>
    session.execute<boolean>(
      `const b = [...document.querySelectorAll("button")].find((x) => (x.getAttribute("aria-label") === arguments[0] || x.textContent.trim() === arguments[0]) && !x.disabled);
       if (b) b.click(); return !!b;`,
      label,
    ),
  );

const dialogTitle = (session: Session) =>
  session.execute<string | null>("return document.querySelector('.dialog h2')?.textContent ?? null;");

describe("sync flows", () => {
  it("fetches, pulls and pushes from the title bar", async () => {
    const { seed, work } = makeRemotePair();
    const session = await open(work);
    await press(session, "Fetch");
    await toast(session, "Fetch complete");
    await press(session, "Pull");
    await toast(session, "Already up to date");
    commitIn(seed, "a.txt", "a\n", true);
    await clearToasts(session);
    await press(session, "Fetch");
    await toast(session, "Fetch complete");
    await press(session, "Pull");
    await toast(session, "Pull complete");
    assert.equal(git(work, "rev-parse", "HEAD"), git(seed, "rev-parse", "HEAD"));
    commitIn(work, "b.txt", "b\n");
    await press(session, "Push");
    await toast(session, "Push complete");
    assert.equal(git(seed, "ls-remote", "origin", "main").split("\t")[0], git(work, "rev-parse", "HEAD").trim());
  });

  it("asks for a strategy on a diverged pull and explains a rejected push without an error toast", async () => {
    const { seed, work } = makeRemotePair();
    const session = await open(work);
    commitIn(seed, "theirs.txt", "theirs\n", true);
    commitIn(work, "ours.txt", "ours\n");
    await clearToasts(session);
    await press(session, "Push");
    await session.waitFor("the rejected push", async () => (await dialogTitle(session))?.includes("Push Rejected"));
    const buttons = await session.execute<string[]>(
      "return [...document.querySelectorAll('.push-rejected-dialog button')].map((b) => b.textContent);",
    );
    assert.ok(buttons.includes("Fetch") && buttons.includes("Integrate Changes"), buttons.join(", "));
    // Only the opening's own notice, which may be noted late; no error toast.
    assert.deepEqual(
      (await toasts(session)).filter((message) => !message.startsWith("Opened ")),
      [],
    );
    await press(session, "Integrate Changes");
    await session.waitFor("the strategy choice", async () => (await dialogTitle(session)) === "Choose Pull Strategy");
    const rows = await session.execute<string[]>(
      "return [...document.querySelectorAll('.divergent-pull-dialog dt')].map((e) => e.textContent);",
    );
    assert.deepEqual(rows, ["Branch", "Upstream", "Ahead", "Behind"]);
    await press(session, "Rebase onto upstreamKeeps history linear but rewrites local commit IDs.");
    await toast(session, "Integration complete. Push your branch to update the remote.");
    assert.match(git(work, "log", "--format=%s", "-3"), /change ours\.txt\nchange theirs\.txt\nfirst/);
  });

  it("offers commit and push on a tracked branch and pushes after the commit", async () => {
    const { seed, work } = makeRemotePair();
    writeFileSync(join(work, "c.txt"), "c\n");
    git(work, "add", "c.txt");
    const session = await open(work);
    await session.waitFor("the staged file", async () => (await count(session, ".file-row")) === 1, 30_000);
    await typeInto(session, ".commit-box__subject", "Add c");
    await press(session, "Choose commit action");
    await press(session, "Commit and Push");
    await press(session, "Commit and Push (1)");
    await toast(session, "Push complete");
    git(seed, "fetch", "-q", "origin");
    assert.equal(git(seed, "log", "-1", "--format=%s", "origin/main").trim(), "Add c");
  });

  it("fetches one remote from the sidebar's menu and releases every menu resource", async () => {
    const { work } = makeRemotePair();
    const session = await open(work);
    await press(session, "Remotes");
    await invoke(session, "test_queue_menu_choices", { choices: ['Fetch "origin"'] });
    await session.execute<void>(
      "document.querySelector('.sidebar__remote-header').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 80 }));",
    );
    await toast(session, "Fetched from origin");
    const record = (await invoke(session, "test_menu_record")) as { value: { menus: unknown[][]; live: number } };
    await session.waitFor("the released menu", async () => {
      const now = (await invoke(session, "test_menu_record")) as { value: { live: number } };
      return now.value.live === 0;
    });
    assert.deepEqual(
      record.value.menus[0]?.map((entry) => (entry as { text: string }).text),
      ['Fetch "origin"', 'Prune "origin"', "Edit Remote...", 'Remove "origin"'],
    );
  });
});
