// The stash dialog and the submodule rows in the real program: a stash of the files left ticked
// (a file named "*.txt" among them, taken literally), and a submodule with a bare remote on disk:
// a fetch that brings nothing new, and an update from the remote previewed and applied.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { clickButton, git, makeRepo, openForActions } from "./main-window-fixture.ts";
import { typeInto } from "./user-input.ts";
import type { Program, Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const text = (session: Session, selector: string) =>
  session.execute<string | null>(
    "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
    selector,
  );

const toggle = (session: Session, path: string) =>
  session.execute<void>(
    'document.querySelector(`.stash-push-dialog input[aria-label="Include ${arguments[0]}"]`).click();',
    path,
  );

const openStashDialog = async (session: Session) => {
  await clickButton(session, "Stash");
  await session.waitFor("the stash dialog", () =>
    session.execute<boolean>("return !!document.querySelector('.stash-push-dialog [data-path]');"),
  );
};

describe("the stash dialog", () => {
  it("stashes only the ticked files, each path taken literally", async () => {
    const repo = makeRepo();
    const names = ["a.txt", "b.txt", "c.txt", "*.txt"];
    for (const name of names) writeFileSync(join(repo, name), "one\n");
    git(repo, "add", "--", ...names);
    git(repo, "commit", "-qm", "files");
    // Of another size: a change within the second of the commit must not rest on timestamps.
    for (const name of names) writeFileSync(join(repo, name), "changed\n");
    const session = await openForActions(programs, repo);
    await session.waitFor(
      "four changed files",
      async () =>
        (await session.execute<string | null>(
          "return document.querySelector('.app__pane--centre')?.dataset.fileCount ?? null;",
        )) === "4",
    );

    await openStashDialog(session);
    await session.waitFor("the untracked switch enabled", () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('.stash-push-dialog__untracked input')].some((b) => !b.disabled);",
      ),
    );
    await toggle(session, "c.txt");
    await toggle(session, "*.txt");
    // A ticked file hidden by the search is counted, and still stashed.
    await typeInto(session, '.stash-push-dialog input[type="search"]', "a.");
    await session.waitFor(
      "the hidden count",
      async () => (await text(session, ".stash-push-dialog__hidden")) === "1 selected file hidden by filters",
    );
    await typeInto(session, ".stash-push-dialog .dialog__field input", "wip");
    await clickButton(session, "Stash 2 files");
    await session.waitFor("the stash", async () => git(repo, "stash", "list").includes("wip"));
    assert.deepEqual(git(repo, "stash", "show", "--name-only", "stash@{0}").trim().split("\n").sort(), [
      "a.txt",
      "b.txt",
    ]);
    assert.deepEqual(git(repo, "diff", "--name-only").trim().split("\n").sort(), ["*.txt", "c.txt"]);

    await session.waitFor(
      "two changed files",
      async () =>
        (await session.execute<string | null>(
          "return document.querySelector('.app__pane--centre')?.dataset.fileCount ?? null;",
        )) === "2",
    );
    // The dialog closes once the stash list has reloaded too, which may come after the count.
    await session.waitFor("the stash dialog closed", () =>
      session.execute<boolean>("return !document.querySelector('.stash-push-dialog');"),
    );
    await openStashDialog(session);
    await toggle(session, "c.txt");
    await clickButton(session, "Stash 1 file");
    await session.waitFor("the second stash", async () => git(repo, "stash", "list").split("\n").length >= 3);
    assert.equal(git(repo, "stash", "show", "--name-only", "stash@{0}").trim(), "*.txt");
    assert.equal(git(repo, "diff", "--name-only").trim(), "c.txt");
  });
});

describe("a submodule row", () => {
  it("fetches from the submodule's remote, says nothing new came for a few seconds, and applies a previewed update", async () => {
    const remotes = mkdtempSync(join(tmpdir(), "pelmor-remotes-"));
    const library = makeRepo("library");
    const bare = join(remotes, "library.git");
    execFileSync("git", ["clone", "-q", "--bare", library, bare]);
    const repo = makeRepo();
    git(repo, "-c", "protocol.file.allow=always", "submodule", "add", "-q", bare, "lib");
    git(repo, "commit", "-qm", "add the library");
    const session = await openForActions(programs, repo);
    await session.waitFor("the submodule row", () =>
      session.execute<boolean>("return !!document.querySelector('.submodule-row[data-submodule=\"lib\"]');"),
    );
    assert.equal(await text(session, ".submodule-row__state"), "Clean");
    // What the window looked like while the fetch held the lock, noted the moment the sidebar went inert.
    await session.execute<void>(`
      window.__whileBusy = null;
      new MutationObserver(() => {
        const sidebar = document.querySelector(".app__pane--left-content");
        if (!sidebar?.inert || window.__whileBusy) return;
        const state = (label) =>
          document.querySelector('.titlebar__action-btn[aria-label="' + label + '"]')?.getAttribute("aria-disabled");
        window.__whileBusy = ["Fetch", "Pull", "Publish", "Stash"].map(state);
      }).observe(document.body, { attributes: true, subtree: true, attributeFilter: ["inert"] });
    `);
    await clickButton(session, "Fetch", '.submodule-row [data-action="fetch"]');
    await session.waitFor(
      "the outcome on the row",
      async () => (await text(session, ".submodule-row__feedback--success")) === "No new commits fetched",
      30_000,
    );
    assert.deepEqual(await session.execute<unknown>("return window.__whileBusy;"), ["true", "true", "true", "true"]);
    assert.equal(
      await session.execute<boolean>("return document.querySelector('.app__pane--left-content').inert;"),
      false,
    );
    // The lock given back: the title bar's remote actions and the stash are offered again.
    await session.waitFor("the title bar's actions offered again", () =>
      session.execute<boolean>(
        `return ["Fetch", "Pull", "Publish", "Stash"].every((label) => {
           const button = document.querySelector('.titlebar__action-btn[aria-label="' + label + '"]');
           return button && button.getAttribute("aria-disabled") !== "true";
         });`,
      ),
    );
    await session.waitFor(
      "the outcome gone",
      async () => (await text(session, ".submodule-row__feedback")) === null,
      10_000,
    );

    // A new commit on the remote: previewed, then checked out in the submodule.
    writeFileSync(join(library, "more.txt"), "more\n");
    git(library, "add", "more.txt");
    git(library, "commit", "-qm", "more");
    git(library, "push", "-q", bare, "main");
    const target = git(library, "rev-parse", "HEAD").trim();
    await clickButton(session, "Update from remote", '.submodule-row [data-action="prepareRemote"]');
    await session.waitFor("the preview", () =>
      session.execute<boolean>("return !!document.querySelector('.submodule-update-dialog');"),
    );
    const facts = await session.execute<string[]>(
      "return [...document.querySelectorAll('.submodule-update-dialog dd')].map((e) => e.textContent);",
    );
    assert.equal(facts[3], target.slice(0, 7));
    await clickButton(session, "Apply update", ".submodule-update-dialog button");
    await session.waitFor(
      "the submodule at the remote commit",
      async () => git(join(repo, "lib"), "rev-parse", "HEAD").trim() === target,
      30_000,
    );
    await session.waitFor("the preview closed", () =>
      session.execute<boolean>("return !document.querySelector('.submodule-update-dialog');"),
    );
  });
});
