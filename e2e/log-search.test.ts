// Commit search in the real program: the title bar's query searches the history in the Log tab's
// list, pauses after a page of matches, and clearing it brings the history back where it was.

import assert from "node:assert/strict";
import { readdirSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import { after, describe, it } from "node:test";

import {
  commandCount,
  countCommands,
  dismissDiffToolNotice,
  git,
  makeRepo,
  openForActions,
  openLogTab,
} from "./main-window-fixture.ts";
import { typeInto, typeLetters } from "./user-input.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const status = (session: Session) =>
  session.execute<string | null>("return document.querySelector('.log-view__search-status')?.textContent ?? null;");
const listTop = (session: Session) =>
  session.execute<number | null>("return document.querySelector('.log-view__list')?.scrollTop ?? null;");
// The commit search's git processes working in `repo`.
function searchGits(repo: string): number[] {
  const folder = realpathSync(repo);
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const words = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
        // The scan's log: the one that walks the history, not the short reads of the matches' rows.
        return (
          words.includes("log") && !words.includes("--no-walk=unsorted") && readlinkSync(`/proc/${pid}/cwd`) === folder
        );
      } catch {
        return false;
      }
    })
    .map(Number);
}

const rowCount = (session: Session) =>
  session.execute<number>("return document.querySelectorAll('[data-hash]').length;");

describe("commit search", () => {
  it("streams matches, pauses after 100 of them, and gives the history back when cleared", async () => {
    const repo = makeRepo("search-repo");
    for (let index = 1; index <= 130; index += 1) {
      // A long body each: the 29 records after a pause at the 100th match hold several times what
      // the pipe and the search's read buffer take together (64 KiB each), so the paused search's
      // git waits for the search to read on.
      const subject = index === 60 ? "fix the parser" : `change ${index}`;
      git(repo, "commit", "-q", "--allow-empty", "-m", subject, "-m", "body ".repeat(4000));
    }
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await session.waitFor("the history", async () => (await rowCount(session)) > 0);
    await session.execute("const l = document.querySelector('.log-view__list'); l.scrollTop = 1200;");
    await session.waitFor("the history scrolled", async () => (await listTop(session)) === 1200);
    await countCommands(session);
    // Every status line the search shows, as it changes.
    await session.execute(`
      window.__statusLines = [];
      new MutationObserver(() => {
        const line = document.querySelector('.log-view__search-status')?.textContent;
        if (line && window.__statusLines.at(-1) !== line) window.__statusLines.push(line);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);

    // Typed letter by letter, well within the pause: one search, for the whole word.
    await typeLetters(session, ".titlebar__search-input", "fix");
    await session.waitFor("the search's end", async () =>
      /^Search complete: 1 match from \d+ commits\.$/.test((await status(session)) ?? ""),
    );
    assert.equal(await commandCount(session, "start_commit_search"), 1);
    const lines = await session.execute<string[]>("return window.__statusLines;");
    assert.match(lines[0], /^Searching commits: \d+ scanned\.$/);
    assert.equal(await rowCount(session), 1);
    assert.equal(
      await session.execute<string>("return document.querySelector('.log-view__subject').textContent;"),
      "fix the parser",
    );

    // 130 matches: the first 100, then a pause.
    await typeInto(session, ".titlebar__search-input", "change");
    await session.waitFor("the pause", async () =>
      /^100 matches found after scanning \d+ commits\.$/.test((await status(session)) ?? ""),
    );
    await session.waitFor("the button to go on", async () => {
      await session.execute("const l = document.querySelector('.log-view__list'); l.scrollTop = l.scrollHeight;");
      return session.execute<boolean>(
        "const b = [...document.querySelectorAll('.log-view__load-more')].find((x) => x.textContent === 'Load more results' && !x.disabled); if (b) b.click(); return !!b;",
      );
    });
    await session.waitFor("the rest of the matches", async () =>
      /^Search complete: 129 matches from \d+ commits\.$/.test((await status(session)) ?? ""),
    );
    // The matches found after the pause join the same list.
    const listRows = () =>
      session.execute<number>(
        "return Number(document.querySelector('.log-view__list > div').style.height.replace('px', '')) / 56;",
      );
    await session.waitFor("the list grown by the rest", async () => (await listRows()) >= 129);
    assert.equal(await listRows(), 129);

    await typeInto(session, ".titlebar__search-input", "");
    await session.waitFor("the history back in its place", async () => (await listTop(session)) === 1200);
    assert.equal(await status(session), null);

    // A search paused when the page reloads ends with its git, and cannot be asked to go on.
    await session.execute(`
      const namespace = window.webkit.messageHandlers;
      const handler = namespace.ipc;
      Object.defineProperty(namespace, "ipc", { configurable: true, value: { postMessage(message) {
        const payload = typeof message.payload === "string" ? JSON.parse(message.payload) : message.payload;
        if (message.cmd === "start_commit_search") window.__searchSession = payload.request.sessionId;
        return handler.postMessage(message);
      } } });`);
    await typeInto(session, ".titlebar__search-input", "change");
    await session.waitFor("the pause", async () =>
      /^100 matches found after scanning \d+ commits\.$/.test((await status(session)) ?? ""),
    );
    const sessionId = await session.execute<string>("return window.__searchSession;");
    assert.equal(searchGits(repo).length, 1, "the paused search's git");
    await session.execute("location.reload();");
    await session.waitFor("the page back", () =>
      session.execute<boolean>("return document.readyState === 'complete' && typeof window.pelmorShell === 'object';"),
    );
    await session.waitFor("the search's git gone", async () => searchGits(repo).length === 0);
    const continued = await invoke(session, "continue_commit_search", { sessionId });
    assert.equal(continued.ok, false);
    assert.match(JSON.stringify(continued.error), /COMMIT_SEARCH_SESSION_MISSING/);
  });

  for (const backendMode of ["Default", "GitCliOnly"]) {
    it(`finds a commit by its full id first, then the commits that mention it, backend ${backendMode}`, async () => {
      const repo = makeRepo(`hash-search-${backendMode}`);
      for (let index = 1; index <= 40; index += 1) git(repo, "commit", "-q", "--allow-empty", "-m", `change ${index}`);
      const wanted = git(repo, "rev-parse", "HEAD~30").trim();
      git(repo, "commit", "-q", "--allow-empty", "-m", `Revert the change of ${wanted}`);
      const session = await openForActions(programs, repo, { backendMode });
      await dismissDiffToolNotice(session);
      await openLogTab(session);
      await session.waitFor("the history", async () => (await rowCount(session)) > 0);
      await typeInto(session, ".titlebar__search-input", wanted);
      await session.waitFor("the search's end", async () =>
        /^Search complete: 2 matches from \d+ commits\.$/.test((await status(session)) ?? ""),
      );
      const rows = await session.execute<string[]>(
        "return [...document.querySelectorAll('[data-hash]')].map((row) => row.dataset.hash + ' ' + row.querySelector('.log-view__subject').textContent);",
      );
      const mention = git(repo, "rev-parse", "HEAD").trim();
      assert.deepEqual(rows, [
        `${wanted} ${git(repo, "log", "-1", "--format=%s", wanted).trim()}`,
        `${mention} Revert the change of ${wanted}`,
      ]);
    });
  }
});
