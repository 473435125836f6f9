// The Log tab in the real program over a history of 250 commits: pages of 100, and a refresh that
// reloads every page shown in one request. With the graph on, over a history of branches and
// merges, the pages read one after another are git's topological order, through either backend,
// also once HEAD has moved and the list has been refreshed.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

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

/** Topic branches forked from main (every third from an older commit), committed to beside it with
 * later commit dates, and merged; one topic is left unmerged. */
function importProjectHistory(repo: string, rounds: number): void {
  let stream = "";
  let mark = 0;
  let clock = 1700000000;
  const commit = (ref: string, message: string, parents: number[]) => {
    mark += 1;
    clock += 60;
    const committed = ref.startsWith("refs/heads/topic") ? clock + 500 : clock;
    stream += `commit ${ref}\nmark :${mark}\nauthor Ada <ada@example.com> ${clock - 3600} +0200\n`;
    stream += `committer Ada <ada@example.com> ${committed} +0000\ndata ${message.length}\n${message}\n`;
    if (parents.length > 0) stream += `from :${parents[0]}\n`;
    for (const parent of parents.slice(1)) stream += `merge :${parent}\n`;
    stream += "\n";
    return mark;
  };
  const main = [commit("refs/heads/main", "root", [])];
  for (let round = 1; round <= rounds; round += 1) {
    const topic = `refs/heads/topic${round}`;
    const base = round % 3 === 0 && main.length > 6 ? main[main.length - 6] : main[main.length - 1];
    let tip = commit(topic, `topic ${round} one`, [base]);
    main.push(commit("refs/heads/main", `main ${round} one`, [main[main.length - 1]]));
    tip = commit(topic, `topic ${round} two`, [tip]);
    if (round === rounds) break;
    main.push(commit("refs/heads/main", `merge topic ${round}`, [main[main.length - 1], tip]));
    stream += `reset ${topic}\nfrom 0000000000000000000000000000000000000000\n\n`;
  }
  // In place of the one commit the repository was made with.
  execFileSync("git", ["-C", repo, "fast-import", "--quiet", "--force"], { input: stream });
  git(repo, "reset", "--quiet", "--hard");
}

/** Keeps the rows of every history answer, by the request it answers. */
const recordHistoryAnswers = (session: Session) =>
  session.execute<void>(`
    window.__historyAnswers = [];
    const pending = new Map();
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "get_commit_history") pending.set(message.callback, JSON.parse(message.payload).request);
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    window.__recordingNamespace = namespace;
    const ipc = window.__PELMOR_IPC__;
    window.__PELMOR_IPC__ = Object.freeze({
      settle(id, value) {
        const request = pending.get(id);
        if (request) window.__historyAnswers.push({ request, hashes: value.map((row) => row.hash) });
        ipc.settle(id, value);
      },
      event: (delivery) => ipc.event(delivery),
    });
  `);

type HistoryAnswer = { request: { offset?: number; topoOrder?: boolean; limit?: number }; hashes: string[] };

/** The rows of the graph's list from the answers: those of its last reload from the top and of
 * every page after it. */
async function graphRows(session: Session): Promise<string[]> {
  const answers = await session.execute<HistoryAnswer[]>("return window.__historyAnswers;");
  const graph = answers.filter((answer) => answer.request.topoOrder);
  const reload = graph.findLastIndex((answer) => answer.request.offset === undefined);
  return reload < 0 ? [] : graph.slice(reload).flatMap((answer) => answer.hashes);
}

/** Reads the graph's list to its end, one "View next" after another, until its row `last` has
 * come and nothing more is offered. The rows are those seen in that same look: a refresh that
 * comes after it (the watcher may see a checkout twice) starts the list again from its first page. */
async function readGraphToTheEnd(session: Session, last: string): Promise<string[]> {
  let rows: string[] = [];
  await session.waitFor(
    "every page",
    async () => {
      await scrollToEnd(session);
      const more = await session.execute<boolean>(
        "const b = [...document.querySelectorAll('.log-view__load-more')]; const free = b.find((x) => !x.disabled); if (free) free.click(); return b.length > 0;",
      );
      rows = await graphRows(session);
      return !more && rows.includes(last);
    },
    60_000,
  );
  return rows;
}

describe("the Log tab with the graph on", () => {
  it("pages through git's topological order in both backends, also after HEAD moves", async () => {
    const repo = makeRepo();
    importProjectHistory(repo, 70);
    const topoOrder = () => git(repo, "log", "--topo-order", "--format=%H").trim().split("\n");
    assert.ok(topoOrder().length > 250);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await recordHistoryAnswers(session);
    await clickButton(session, "Log");
    await session.waitFor("the history", () =>
      session.execute<boolean>("return !!document.querySelector('.log-view__subject');"),
    );

    /** Waits for the list to be read again from the top, with `first` as its first row. */
    const reloadedWith = (first: string) =>
      session.waitFor(
        "the list read again",
        async () => {
          const answers = await session.execute<HistoryAnswer[]>("return window.__historyAnswers;");
          const last = answers.filter((answer) => answer.request.offset === undefined).at(-1);
          return last?.hashes[0] === first;
        },
        30_000,
      );
    /** Switches the graph off and on again: the list is read again from its first page. */
    const graphAfresh = async () => {
      await session.execute<void>(
        "if (document.querySelector('.log-view__graph')) document.querySelector('.log-toolbar__graph').click();",
      );
      await session.waitFor("the graph off", () =>
        session.execute<boolean>("return !document.querySelector('.log-view__graph');"),
      );
      await session.execute<void>("document.querySelector('.log-toolbar__graph').click();");
    };

    for (const backend of ["Default", "GitCliOnly"]) {
      const set = await invoke(session, "set_backend_mode", { mode: backend });
      assert.ok(set.ok, JSON.stringify(set));
      await graphAfresh();
      const order = topoOrder();
      assert.deepEqual(await readGraphToTheEnd(session, order.at(-1) ?? ""), order, `${backend}: the pages`);

      // HEAD moves to the unmerged topic and a commit is made there: the refresh reloads every row
      // shown in git's new order, and so do the pages read afresh after it.
      git(repo, "checkout", "-q", "-B", `moved-${backend}`, "topic70");
      git(repo, "commit", "-q", "--allow-empty", "-m", `on the topic, ${backend}`);
      const moved = topoOrder();
      await reloadedWith(moved[0]);
      const answers = await session.execute<HistoryAnswer[]>("return window.__historyAnswers;");
      const refresh = answers.filter((answer) => answer.request.offset === undefined).at(-1);
      assert.deepEqual(refresh?.hashes, moved.slice(0, refresh?.hashes.length), `${backend}: the refresh`);
      await graphAfresh();
      assert.deepEqual(
        await readGraphToTheEnd(session, moved.at(-1) ?? ""),
        moved,
        `${backend}: the pages after HEAD moved`,
      );

      git(repo, "checkout", "-q", "main");
      await reloadedWith(topoOrder()[0]);
    }
  });
});

describe("the Log tab over a long history with the graph on", () => {
  it("draws only the rows in view, keeps that through a refresh, and reaches the end page by page", async () => {
    const repo = makeRepo();
    importProjectHistory(repo, 400);
    const order = git(repo, "log", "--topo-order", "--format=%H").trim().split("\n");
    assert.ok(order.length > 1000);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await dismissDiffToolNotice(session);
    await recordHistoryAnswers(session);
    await clickButton(session, "Log");
    await session.execute<void>("document.querySelector('.log-toolbar__graph').click();");
    // The graph's own first page, read in topological order, drawn.
    await session.waitFor("the graph's first page", () =>
      session.execute<boolean>(
        "return (window.__historyAnswers || []).some((answer) => answer.request.topoOrder) && document.querySelectorAll('.log-view__graph').length > 0;",
      ),
    );

    // At the top of the list: the rows drawn, each at most a few rows' height outside the view,
    // and every element of the page.
    const drawnAtTop = async () => {
      await session.waitFor("the top of the list drawn", () =>
        session.execute<boolean>(
          "const l = document.querySelector('.log-view__list'); if (!l) return false; l.scrollTop = 0; return [...l.querySelectorAll('.log-view__row')].some((row) => row.dataset.hash === arguments[0]);",
          order[0],
        ),
      );
      return session.execute<{ rows: number; outside: number; elements: number }>(`
        const list = document.querySelector('.log-view__list');
        const view = list.getBoundingClientRect();
        const rows = [...list.querySelectorAll('.log-view__row')];
        const outside = rows.filter((row) => {
          const box = row.getBoundingClientRect();
          return box.bottom < view.top - 10 * 56 || box.top > view.bottom + 10 * 56;
        }).length;
        return { rows: rows.length, outside, elements: document.getElementsByTagName('*').length };`);
    };
    const first = await drawnAtTop();
    assert.ok(first.rows > 5 && first.rows < 60, JSON.stringify(first));
    assert.equal(first.outside, 0);

    assert.deepEqual(await readGraphToTheEnd(session, order.at(-1) ?? ""), order);
    const loaded = await drawnAtTop();
    assert.equal(loaded.rows, first.rows, "the rows drawn do not grow with the rows loaded");
    assert.equal(loaded.outside, 0);

    // A refresh reads every row again in one request and draws as many elements as before it.
    const answered = async () =>
      (await session.execute<HistoryAnswer[]>("return window.__historyAnswers;")).filter(
        (answer) => answer.request.offset === undefined && answer.request.limit === order.length,
      ).length;
    const before = await answered();
    await session.execute<void>(
      "document.querySelector('.app__pane--centre').dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));",
    );
    await session.waitFor("the refresh of every row", async () => (await answered()) > before, 30_000);
    await session.waitFor("the refreshed list drawn as before", async () => {
      const refreshed = await drawnAtTop();
      return refreshed.rows === loaded.rows && refreshed.elements === loaded.elements && refreshed.outside === 0;
    });
  });
});
