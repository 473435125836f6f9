// A repository of odd but possible content (odd-content.ts) opened in the real window through both
// backends: the history and the details replies carry what git itself reads from each commit, and
// the window draws every row and every commit's details, each date it cannot read shown as it came.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";

import { makeOddRepository, type OddRepository } from "./odd-content.ts";
import { clickButton, makeRepo, openForActions, openLogTab } from "./main-window-fixture.ts";
import { shoot } from "./screenshots.ts";
import { invoke, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

interface HistoryItem {
  hash: string;
  author: string;
  authorEmail: string;
  date: string;
  message: string;
  parentHashes: string[];
  refDecorations: { name: string; kind: string }[];
}

interface Details {
  hash: string;
  author: string;
  authorEmail: string;
  authorDate: string;
  committer: string;
  committerEmail: string;
  committerDate: string;
  body: string;
  parentHashes: string[];
  tags: string[];
}

// Read as the back end reads it: UTF-8, each invalid sequence one U+FFFD.
const decoder = new TextDecoder("utf-8");
function gitField(repo: string, hash: string, format: string): string {
  const bytes = execFileSync("git", ["-C", repo, "log", "-1", "--no-show-signature", `--format=${format}`, hash], {
    maxBuffer: 64 * 1024 * 1024,
  });
  return decoder.decode(bytes).replace(/\n$/, "");
}
const gitLines = (repo: string, ...args: string[]) =>
  execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" })
    .split("\n")
    .filter((line) => line !== "");

// git writes a date it cannot read as nothing, or leaves the placeholder; an offset past a day is
// no offset at all. Only dates git itself can state are compared.
const gitDate = (text: string) =>
  /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-](?:[01]\d|2[0-3]):[0-5]\d$/.test(text) ? text : null;

async function reply<T>(session: Session, cmd: string, args: unknown): Promise<T> {
  const answer = await invoke(session, cmd, args);
  assert.ok(answer.ok, `${cmd}: ${JSON.stringify(answer.error)}`);
  return answer.value as T;
}

const failures = (session: Session) =>
  session.execute<string[]>("return [...document.querySelectorAll('[role=alert]')].map((e) => e.textContent);");

describe("odd repository content", () => {
  let odd: OddRepository;
  before(() => {
    odd = makeOddRepository();
  });

  for (const backendMode of ["Default", "GitCliOnly"]) {
    it(`reads as git reads it and draws every row and detail (${backendMode})`, async () => {
      const { repo, commits } = odd;
      const session = await openForActions(programs, repo, { backendMode });

      const history = await reply<HistoryItem[]>(session, "get_commit_history", {
        request: { repoPath: repo, limit: 100, scope: "allRefs", topoOrder: false },
      });
      assert.deepEqual(
        history.map((item) => item.hash),
        commits.map((commit) => commit.hash),
      );
      for (const [index, item] of history.entries()) {
        const label = commits[index].label;
        assert.equal(item.author, gitField(repo, item.hash, "%aN"), label);
        assert.equal(item.authorEmail, gitField(repo, item.hash, "%aE"), label);
        assert.equal(item.message, gitField(repo, item.hash, "%s"), label);
        assert.deepEqual(
          item.parentHashes,
          gitLines(repo, "log", "-1", "--format=%P", item.hash).join(" ").split(" ").filter(Boolean),
          label,
        );
        const expectedDate = gitDate(gitField(repo, item.hash, "%aI"));
        if (expectedDate) assert.equal(item.date, expectedDate, label);
        const refs = gitLines(
          repo,
          "for-each-ref",
          "--points-at",
          item.hash,
          "--format=%(refname:short)",
          "refs/heads",
          "refs/tags",
        );
        assert.deepEqual(item.refDecorations.map((ref) => ref.name).sort(), refs.sort(), label);
      }

      for (const { hash, label } of commits) {
        const details = await reply<Details>(session, "get_commit_details", {
          request: { repoPath: repo, commitHash: hash },
        });
        assert.equal(details.hash, hash, label);
        assert.equal(details.author, gitField(repo, hash, "%aN"), label);
        assert.equal(details.authorEmail, gitField(repo, hash, "%aE"), label);
        assert.equal(details.committer, gitField(repo, hash, "%cN"), label);
        assert.equal(details.committerEmail, gitField(repo, hash, "%cE"), label);
        assert.equal(details.body.trimEnd(), gitField(repo, hash, "%b").trimEnd(), label);
        assert.deepEqual(details.tags.sort(), gitLines(repo, "tag", "--points-at", hash).sort(), label);
        for (const [field, format] of [
          ["authorDate", "%aI"],
          ["committerDate", "%cI"],
        ] as const) {
          const expected = gitDate(gitField(repo, hash, format));
          if (expected) assert.equal(details[field], expected, `${label}: ${field}`);
          // A date git cannot state is no placeholder of git's own.
          else assert.doesNotMatch(details[field], /%/, `${label}: ${field}`);
        }
      }

      await openLogTab(session);
      await session.waitFor("every row of the history", () =>
        session.execute<boolean>(
          "return document.querySelectorAll('.log-view__row').length === arguments[0];",
          commits.length,
        ),
      );
      assert.deepEqual(await failures(session), []);
      const rows = await session.execute<{ subject: string; date: string }[]>(
        "return [...document.querySelectorAll('.log-view__row')].map((row) => ({ subject: row.querySelector('.log-view__subject').textContent, date: row.querySelector('.log-view__date').textContent }));",
      );
      assert.deepEqual(
        rows.map((row) => row.subject),
        history.map((item) => item.message),
      );
      // The far-future date is past the last day the page's dates hold: drawn as the reply gave it.
      assert.equal(rows[commits.length - 1].date, history[commits.length - 1].date);
      await shoot(session, `odd-content-log-${backendMode.toLowerCase()}`);

      for (const [index, { hash, label }] of commits.entries()) {
        await session.execute<void>("document.querySelectorAll('.log-view__row')[arguments[0]].click();", index);
        await session.waitFor(`the details button of ${label}`, () =>
          session.execute<boolean>(
            "const b = document.querySelector('.diff-panel__header button[title=\"Commit details\"]'); const t = document.querySelector('.diff-panel__title'); if (!b || b.disabled || !t.textContent.includes(arguments[0])) return false; b.click(); return true;",
            hash.slice(0, 7),
          ),
        );
        await session.waitFor(`the details of ${label}`, () =>
          session.execute<boolean>(
            "const p = document.querySelector('.commit-details-popover'); return !!p && p.textContent.includes(arguments[0]);",
            hash,
          ),
        );
        assert.deepEqual(await failures(session), [], label);
        if (index === commits.length - 1) await shoot(session, `odd-content-details-${backendMode.toLowerCase()}`);
      }
    });
  }
});

// What a reply may be when a git prints what no one expected: rows the page cannot draw. Only the
// Log says so; the sidebar, the Changes tab and the diff panel stay, and Reload draws the Log anew.
describe("a region that fails to draw", () => {
  it("fails alone and draws again on Reload", async () => {
    const repo = makeRepo();
    const session = await openForActions(programs, repo);
    await session.execute<void>(`
      const namespace = window.webkit.messageHandlers;
      const handler = namespace.ipc;
      const spoiled = new Set();
      window.__spoilHistory = true;
      const recording = { postMessage(message) {
        if (message.cmd === "get_commit_history" && window.__spoilHistory) spoiled.add(message.callback);
        return handler.postMessage(message);
      } };
      Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
      window.__spoilingNamespace = namespace;
      const ipc = window.__PELMOR_IPC__;
      window.__PELMOR_IPC__ = {
        settle(id, value) {
          if (spoiled.delete(id) && Array.isArray(value)) value = value.map((row) => ({ ...row, refDecorations: 7 }));
          ipc.settle(id, value);
        },
        event: ipc.event,
      };
    `);
    await openLogTab(session);
    // The history read on opening came before the spoiling: another scope reads it again.
    await clickButton(session, "All refs");
    await session.waitFor("the Log's failure", () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('[role=alert] .render-failure__title')].some((e) => e.textContent === 'The Log could not be drawn.');",
      ),
    );
    assert.equal(
      await session.execute<number>("return document.querySelectorAll('[role=alert]').length;"),
      1,
      "only the Log failed",
    );
    assert.ok(
      await session.execute<boolean>(
        "return !!document.querySelector('.app__pane--left .sidebar, .app__pane--left [role=tablist], .app__pane--left button') && !!document.querySelector('.diff-panel');",
      ),
      "the sidebar and the diff panel are still drawn",
    );
    await shoot(session, "region-failure-log");

    await session.execute<void>("window.__spoilHistory = false;");
    await clickButton(session, "Reload", "[role=alert] button");
    await session.waitFor("the Log drawn again", () =>
      session.execute<boolean>(
        "return !document.querySelector('[role=alert]') && [...document.querySelectorAll('.log-view__subject')].some((e) => e.textContent === 'first');",
      ),
    );
  });
});
