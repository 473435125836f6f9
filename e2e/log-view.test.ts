// The Log tab in the real program over a history of 250 commits: pages of 100, and a refresh that
// reloads every page shown in one request.

import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** Records the arguments of every history request the page makes from now on. */
const recordHistoryRequests = (session: Session) =>
  session.execute<void>(`
    window.__historyRequests = [];
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "get_commit_history") window.__historyRequests.push(JSON.parse(message.payload).request);
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    window.__recordingNamespace = namespace;
  `);

const historyRequests = (session: Session) =>
  session.execute<Record<string, unknown>[]>("return window.__historyRequests || [];");

const clickButton = (session: Session, text: string) =>
  session.waitFor(`the button "${text}"`, () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled); if (b) b.click(); return !!b;",
      text,
    ),
  );

/** Scrolls the Log list to its end, where the load-more footer is drawn. */
const scrollToEnd = (session: Session) =>
  session.execute<void>("const l = document.querySelector('.log-view__list'); if (l) l.scrollTop = l.scrollHeight;");

describe("the Log tab", () => {
  it("pages 100 commits at a time and refreshes all pages in one request", async () => {
    const repo = makeRepo();
    for (let index = 2; index <= 250; index += 1) git(repo, "commit", "-q", "--allow-empty", "-m", `change ${index}`);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await recordHistoryRequests(session);
    await clickButton(session, "Log");
    await session.waitFor("the newest commit", () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('.log-view__subject')].some((e) => e.textContent === 'change 250');",
      ),
    );

    for (const offset of [100, 200]) {
      await session.waitFor("the load-more button at the list's end", async () => {
        await scrollToEnd(session);
        return session.execute<boolean>(
          "const b = [...document.querySelectorAll('.log-view__load-more')].find((x) => !x.disabled); if (b) b.click(); return !!b;",
        );
      });
      await session.waitFor(`the page after ${offset} rows`, async () => {
        const requests = await historyRequests(session);
        return requests.some((request) => request.afterHash !== undefined && request.offset === offset);
      });
    }
    // 250 rows loaded, the last page short: nothing more to load.
    await session.waitFor("the oldest commit", () =>
      session.execute<boolean>(
        "const l = document.querySelector('.log-view__list'); l.scrollTop = l.scrollHeight; return [...document.querySelectorAll('.log-view__subject')].some((e) => e.textContent === 'first') && !document.querySelector('.log-view__load-more');",
      ),
    );

    git(repo, "commit", "-q", "--allow-empty", "-m", "outside change");
    await session.waitFor(
      "a refresh of every page",
      async () => (await historyRequests(session)).some((request) => request.limit === 250),
      30_000,
    );
    const refresh = (await historyRequests(session)).find((request) => request.limit === 250);
    assert.equal(refresh?.afterHash, undefined);
    assert.equal(refresh?.offset, undefined);
    await session.waitFor("the new commit on top", () =>
      session.execute<boolean>(
        "const l = document.querySelector('.log-view__list'); if (l) l.scrollTop = 0; return document.querySelector('.log-view__subject')?.textContent === 'outside change';",
      ),
    );
  });
});
