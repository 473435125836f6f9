// Merges, cherry-picks, resets and patches in the real program on temporary repositories: a
// conflicted merge whose file is settled from its row, then aborted from the banner, a cherry-pick and a soft
// reset from the Log tab's menu, and a patch that does not apply whose 3-way offer is declined.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { clickButton, git, makeRepo, openForActions, queueDialogAnswers } from "./main-window-fixture.ts";
import { invoke, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const toastText = (session: Session) =>
  session.execute<string | null>(
    "return document.querySelector('.toast--visible .toast__message')?.textContent ?? null;",
  );

/** The newest result-log entries, which say what went wrong when an expected toast does not come. */
const recentLog = (session: Session) =>
  session.execute<string>(
    "return JSON.parse(localStorage.getItem('pelmor.resultLogEntries') || '[]').slice(0, 3).map((e) => e.level + ': ' + e.message).join(' | ');",
  );

const waitToast = async (session: Session, expected: string) => {
  let last: string | null = null;
  try {
    await session.waitFor(
      `the toast "${expected}"`,
      async () => {
        last = (await toastText(session)) ?? last;
        return last === expected;
      },
      60_000,
    );
  } catch (error) {
    throw new Error(`${String(error)}; last toast: ${last}; log: ${await recentLog(session)}`, { cause: error });
  }
};

const contextMenu = (session: Session, selector: string) =>
  session.execute<void>(
    "document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 40, clientY: 40 }));",
    selector,
  );

const bannerText = (session: Session) =>
  session.execute<string | null>("return document.querySelector('.merge-banner__text')?.textContent ?? null;");

const headOf = (repo: string) => git(repo, "rev-parse", "HEAD").trim();

describe("the sequencer actions", () => {
  it("resolves a conflicted merge's file by side and aborts the merge from the banner", async () => {
    const repo = makeRepo();
    git(repo, "checkout", "-q", "-b", "topic");
    writeFileSync(join(repo, "README.md"), "theirs\n");
    git(repo, "commit", "-qam", "topic change");
    git(repo, "checkout", "-q", "main");
    writeFileSync(join(repo, "README.md"), "ours\n");
    git(repo, "commit", "-qam", "main change");
    const session = await openForActions(programs, repo);
    await session.waitFor("the topic branch", () =>
      session.execute<boolean>("return !!document.querySelector('[data-branch=\"topic\"]');"),
    );

    await invoke(session, "test_queue_menu_choices", { choices: ['Merge "topic" into main'] });
    await contextMenu(session, '[data-branch="topic"]');
    await session.waitFor("the merge dialog", () =>
      session.execute<boolean>("return !!document.querySelector('.merge-dialog');"),
    );
    await clickButton(session, "Merge", ".merge-dialog .dialog__primary");
    await waitToast(session, "Merge conflict in 1 file - resolve in the Changes tab");
    await session.waitFor("the conflict row", async () =>
      (
        (await session.execute<string | null>(
          "return document.querySelector('.staging__conflict-row .staging__conflict-type')?.textContent ?? null;",
        )) ?? ""
      ).includes("both modified"),
    );
    await clickButton(session, "Theirs", ".staging__conflict-row button");
    await session.waitFor(
      "the file taken from topic",
      async () => git(repo, "diff", "--name-only", "--diff-filter=U").trim() === "",
    );
    assert.equal(git(repo, "show", ":README.md"), "theirs\n");

    // Aborting from the banner puts main back as it was.
    await queueDialogAnswers(session, "Abort");
    await clickButton(session, "Abort Merge", ".merge-banner button");
    await session.waitFor("the merge aborted", async () => {
      try {
        git(repo, "rev-parse", "-q", "--verify", "MERGE_HEAD");
        return false;
      } catch {
        return true;
      }
    });
    assert.equal(git(repo, "status", "--porcelain").trim(), "");
    assert.equal(git(repo, "show", "HEAD:README.md"), "ours\n");
  });

  it("cherry-picks and soft-resets from the Log menu", async () => {
    const repo = makeRepo();
    const first = headOf(repo);
    git(repo, "checkout", "-q", "-b", "topic");
    writeFileSync(join(repo, "picked.txt"), "picked\n");
    git(repo, "add", "picked.txt");
    git(repo, "commit", "-qm", "to pick");
    const picked = headOf(repo);
    git(repo, "checkout", "-q", "main");
    writeFileSync(join(repo, "main.txt"), "main\n");
    git(repo, "add", "main.txt");
    git(repo, "commit", "-qm", "main work");
    const session = await openForActions(programs, repo);
    await clickButton(session, "Log");
    await clickButton(session, "All refs");
    const row = `.log-view__row[data-hash="${picked}"]`;
    await session.waitFor("the topic commit", () =>
      session.execute<boolean>("return !!document.querySelector(arguments[0]);", row),
    );

    await invoke(session, "test_queue_menu_choices", { choices: ["Cherry-pick Commit"] });
    await queueDialogAnswers(session, "Cherry-pick");
    await contextMenu(session, row);
    await session.waitFor("the picked commit", async () => git(repo, "log", "-1", "--format=%s").trim() === "to pick");
    assert.equal(git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim(), "main");

    const firstRow = `.log-view__row[data-hash="${first}"]`;
    await session.waitFor("the first commit", () =>
      session.execute<boolean>("return !!document.querySelector(arguments[0]);", firstRow),
    );
    await invoke(session, "test_queue_menu_choices", { choices: ["Soft Reset to Here"] });
    await queueDialogAnswers(session, "Reset");
    await contextMenu(session, firstRow);
    await session.waitFor("HEAD at the first commit", async () => headOf(repo) === first);
    // A soft reset keeps the later commits' changes staged.
    assert.deepEqual(git(repo, "diff", "--cached", "--name-only").trim().split("\n").sort(), [
      "main.txt",
      "picked.txt",
    ]);
  });

  it("aborts a conflicted revert and continues a conflicted cherry-pick from the banner", async () => {
    const repo = makeRepo();
    writeFileSync(join(repo, "README.md"), "two\n");
    git(repo, "commit", "-qam", "second");
    const second = headOf(repo);
    writeFileSync(join(repo, "README.md"), "three\n");
    git(repo, "commit", "-qam", "third");
    const session = await openForActions(programs, repo);
    await clickButton(session, "Log");
    const row = `.log-view__row[data-hash="${second}"]`;
    await session.waitFor("the second commit", () =>
      session.execute<boolean>("return !!document.querySelector(arguments[0]);", row),
    );

    await invoke(session, "test_queue_menu_choices", { choices: ["Revert Commit..."] });
    await queueDialogAnswers(session, "Revert");
    await contextMenu(session, row);
    await waitToast(session, "Revert conflict in 1 file - resolve in the Changes tab");
    // The banner names the commit by its short id, as git's own status does.
    const shortSecond = git(repo, "rev-parse", "--short", second).trim();
    await session.waitFor("the revert banner", async () =>
      (await bannerText(session))?.startsWith(`Reverting '${shortSecond}'`),
    );
    await queueDialogAnswers(session, "Abort");
    await clickButton(session, "Abort Revert", ".merge-banner button");
    await session.waitFor("the revert aborted", async () => git(repo, "status", "--porcelain").trim() === "");
    assert.equal(git(repo, "log", "-1", "--format=%s").trim(), "third");

    // The second commit again on a branch where README.md went elsewhere.
    git(repo, "checkout", "-q", "-b", "other", `${second}~1`);
    writeFileSync(join(repo, "README.md"), "elsewhere\n");
    git(repo, "commit", "-qam", "elsewhere");
    await clickButton(session, "Log");
    await clickButton(session, "All refs");
    await session.waitFor("the second commit", () =>
      session.execute<boolean>("return !!document.querySelector(arguments[0]);", row),
    );
    await invoke(session, "test_queue_menu_choices", { choices: ["Cherry-pick Commit"] });
    await queueDialogAnswers(session, "Cherry-pick");
    await contextMenu(session, row);
    await waitToast(session, "Cherry-pick conflict in 1 file - resolve in the Changes tab");
    await session.waitFor("the cherry-pick banner", async () =>
      (await bannerText(session))?.startsWith(`Cherry-picking '${shortSecond}' on 'other'`),
    );
    await clickButton(session, "Theirs", ".staging__conflict-row button");
    await clickButton(session, "Continue Cherry-pick", ".merge-banner button");
    await session.waitFor("the picked commit", async () => git(repo, "log", "-1", "--format=%s").trim() === "second");
    assert.equal(git(repo, "show", "HEAD:README.md"), "two\n");
  });

  it("pushes a rebased published branch with lease, and says so until then", async () => {
    const remote = join(mkdtempSync(join(tmpdir(), "pelmor-remote-")), "origin.git");
    const repo = makeRepo();
    execFileSync("git", ["init", "-q", "--bare", "-b", "main", remote]);
    git(repo, "remote", "add", "origin", remote);
    git(repo, "checkout", "-q", "-b", "topic");
    writeFileSync(join(repo, "topic.txt"), "topic\n");
    git(repo, "add", "topic.txt");
    git(repo, "commit", "-qm", "topic work");
    git(repo, "checkout", "-q", "main");
    writeFileSync(join(repo, "main.txt"), "main\n");
    git(repo, "add", "main.txt");
    git(repo, "commit", "-qm", "main work");
    git(repo, "push", "-q", "-u", "origin", "main");
    const session = await openForActions(programs, repo);
    await session.waitFor("the topic branch", () =>
      session.execute<boolean>("return !!document.querySelector('[data-branch=\"topic\"]');"),
    );

    await invoke(session, "test_queue_menu_choices", { choices: ['Rebase main onto "topic"'] });
    await queueDialogAnswers(session, "Rebase");
    await contextMenu(session, '[data-branch="topic"]');
    await session.waitFor(
      "main rebased onto topic",
      async () => git(repo, "log", "-1", "--format=%s", "HEAD~1").trim() === "topic work",
    );
    const pushTitle = () =>
      session.execute<string | null>(
        "return document.querySelector('.titlebar__action-btn[aria-label=\"Push\"]')?.title ?? null;",
      );
    await session.waitFor(
      "the lease tooltip",
      async () => (await pushTitle()) === "Next push will use --force-with-lease because this branch was rebased.",
    );
    await session.execute<void>("document.querySelector('.titlebar__action-btn[aria-label=\"Push\"]').click();");
    await session.waitFor(
      "the rebased branch on the remote",
      async () =>
        execFileSync("git", ["-C", remote, "rev-parse", "main"], { encoding: "utf8" }).trim() === headOf(repo),
      60_000,
    );
    await session.waitFor("the tooltip gone", async () => (await pushTitle()) === "Push");
  });

  it("declines the 3-way apply of a patch that does not apply and leaves the status alone", async () => {
    const repo = makeRepo();
    const patch = join(mkdtempSync(join(tmpdir(), "pelmor-patch-")), "change.patch");
    writeFileSync(
      patch,
      ["--- a/README.md", "+++ b/README.md", "@@ -1 +1 @@", "-something else", "+patched", ""].join("\n"),
    );
    writeFileSync(join(repo, "README.md"), "local\n");
    const before = git(repo, "status", "--porcelain");
    const session = await openForActions(programs, repo);
    await queueDialogAnswers(session, patch, "Apply Patch", "Cancel");
    await clickButton(session, "More");
    await clickButton(session, "Import patch...");
    await session.waitFor("the declined offer", async () =>
      session.execute<boolean>(
        "return JSON.parse(localStorage.getItem('pelmor.resultLogEntries') || '[]').some((e) => e.message.startsWith('Import patch failed: '));",
      ),
    );
    assert.equal(git(repo, "status", "--porcelain"), before);
  });
});
