// What the main window says of a repository, against git's own view of it, in both backends: the
// banner of a rebase stopped on a conflict, the backend of the result log's entries, and the
// commit a search marks selected beside the one the details pane shows.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { git, makeRepo, openForActions, openLogTab, text, xWindowsTitled } from "./main-window-fixture.ts";
import { shoot, shootXWindow } from "./screenshots.ts";
import { typeInto } from "./user-input.ts";
import { inWindow, invoke, subWindows, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** A repository whose branch topic is being rebased onto main and stopped on a conflict. */
function stoppedRebase(): string {
  const repo = makeRepo("rebase-repo");
  git(repo, "checkout", "-q", "-b", "topic");
  writeFileSync(join(repo, "README.md"), "topic\n");
  git(repo, "commit", "-qam", "topic change");
  git(repo, "checkout", "-q", "main");
  writeFileSync(join(repo, "README.md"), "main\n");
  git(repo, "commit", "-qam", "main change");
  git(repo, "checkout", "-q", "topic");
  assert.throws(() => git(repo, "rebase", "main"), "the rebase stops on its conflict");
  return repo;
}

/** What git's own status says: "You are currently rebasing branch 'topic' on '1a2b3c4'." */
function gitsRebaseNames(repo: string): { branch: string; onto: string } {
  const found = /currently rebasing branch '([^']+)' on '([^']+)'/.exec(git(repo, "status"));
  assert.ok(found, "git names the rebase");
  return { branch: found[1], onto: found[2] };
}

const newestEntry = (session: Session) =>
  session.execute<{ message: string; backend: string }>(
    "return JSON.parse(localStorage.getItem('pelmor.resultLogEntries') || '[]')[0];",
  );

const entryCount = (session: Session) =>
  session.execute<number>("return JSON.parse(localStorage.getItem('pelmor.resultLogEntries') || '[]').length;");

async function openHere(session: Session, repo: string, name: string) {
  await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: repo } });
  await session.waitFor(`${name} open`, async () => (await text(session, ".titlebar__repo-name"))?.trim() === name);
}

/** The selected rows' subjects and the title of the details pane. */
const selectionShown = (session: Session) =>
  session.execute<{ selected: string[]; pane: string | null }>(`
    return {
      selected: [...document.querySelectorAll('.log-view__row--selected .log-view__subject')].map((s) => s.textContent),
      pane: document.querySelector('.diff-panel__title')?.textContent ?? null,
    };`);

describe("the window's view of a repository", () => {
  it("names a stopped rebase as git does and logs each backend, in both backends", async () => {
    const repo = stoppedRebase();
    const { branch, onto } = gitsRebaseNames(repo);
    assert.equal(branch, "topic");
    assert.match(onto, /^[0-9a-f]{7,}$/);
    const expected = `Rebasing '${branch}' onto '${onto}' - 1 conflict remaining`;
    const session = await openForActions(programs, repo);

    for (const [mode, backend] of [
      ["Default", "gix"],
      ["GitCliOnly", "git-cli"],
    ] as const) {
      assert.equal((await invoke(session, "set_backend_mode", { mode })).ok, true);
      const reply = await invoke(session, "get_repo_status", { request: { repoPath: repo } });
      const status = reply.value as { rebaseBranch: string | null; rebaseOnto: string | null };
      assert.deepEqual([status.rebaseBranch, status.rebaseOnto], [branch, onto], mode);
      const logged = await entryCount(session);
      await openHere(session, repo, "rebase-repo");
      // The second opening finds the title already showing the name: its entry is what tells it done.
      await session.waitFor(`the opening logged (${mode})`, async () => (await entryCount(session)) > logged);
      const entry = await newestEntry(session);
      assert.deepEqual([entry.message, entry.backend], [`Opened repository ${repo}`, backend], mode);
      // The status read again, by this backend, and drawn.
      await session.execute(
        "document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true, cancelable: true }));",
      );
      await session.waitFor(
        `the rebase banner (${mode})`,
        async () => (await text(session, ".merge-banner__text")) === expected,
      );
    }

    // The result log window shows each entry's backend as recorded, newest first.
    assert.deepEqual(await invoke(session, "open_sub_window", subWindows.resultLog), { ok: true, value: null });
    const pills = await inWindow(session, "result-log", async () => {
      const shown = await session.waitFor("the entries", async () => {
        const found = await session.execute<string[]>(
          "return [...document.querySelectorAll('.result-log__backend')].map((pill) => pill.textContent);",
        );
        return found.length >= 3 ? found : null;
      });
      return shown;
    });
    assert.deepEqual(pills.slice(0, 3), ["git cli", "gix", "gix"]);
    const [resultLog] = xWindowsTitled("Result Log");
    if (resultLog) shootXWindow(resultLog, "result-log-backends");
    // Last: each look announces itself with an entry of its own.
    await shoot(session, "rebase-banner");
  });

  it("marks selected during a search only the commit the details pane shows, and gives the earlier one back", async () => {
    const repo = makeRepo("search-repo");
    for (const subject of ["fix the parser", "change two", "fix the lexer", "change four"]) {
      git(repo, "commit", "-q", "--allow-empty", "-m", subject);
    }
    const short = (subject: string) => git(repo, "log", "--format=%h", "--grep", `^${subject}$`).trim();
    const session = await openForActions(programs, repo);
    await openLogTab(session);
    await session.waitFor("the history", async () => (await selectionShown(session)).selected.length === 1);
    await session.execute(
      "[...document.querySelectorAll('[data-hash]')].find((r) => r.querySelector('.log-view__subject').textContent === 'change two').click();",
    );
    const before = { selected: ["change two"], pane: `Commit ${short("change two")}` };
    await session.waitFor("change two chosen", async () => {
      const shown = await selectionShown(session);
      return shown.pane === before.pane && shown.selected.join() === "change two";
    });

    await typeInto(session, ".titlebar__search-input", "fix");
    await session.waitFor("the search's end", async () =>
      /^Search complete: 2 matches/.test((await text(session, ".log-view__search-status")) ?? ""),
    );
    const during = { selected: ["fix the lexer"], pane: `Commit ${short("fix the lexer")}` };
    await session.waitFor("the first match chosen", async () => {
      const shown = await selectionShown(session);
      return JSON.stringify(shown) === JSON.stringify(during);
    });
    await shoot(session, "search-selection");

    await typeInto(session, ".titlebar__search-input", "");
    await session.waitFor("the earlier choice given back", async () => {
      const shown = await selectionShown(session);
      return JSON.stringify(shown) === JSON.stringify(before);
    });
  });
});
