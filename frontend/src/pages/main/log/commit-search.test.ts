// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitHistoryItem, CommitSearchEvent } from "../../../shared/backend/types";
import { createCommitSearch, type SearchBackend, type SearchInputs } from "./commit-search";

const match = (hash: string): CommitHistoryItem => ({
  hash,
  shortHash: hash.slice(0, 7),
  author: "Ada",
  authorEmail: "ada@example.com",
  date: "2026-01-01T00:00:00Z",
  message: `fix ${hash}`,
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "none",
  keyType: null,
});

interface Started {
  query: string;
  scope: string;
  id: string;
  send(event: Omit<CommitSearchEvent, "sessionId"> & { sessionId?: string }): void;
  resolve(): void;
  reject(reason: unknown): void;
}

function harness() {
  const started: Started[] = [];
  const cancelled: string[] = [];
  const resumed: string[] = [];
  let ids = 0;
  const backend: SearchBackend = {
    start: (request, onEvent) =>
      new Promise((resolve, reject) =>
        started.push({
          query: request.query,
          scope: request.scope,
          id: request.sessionId,
          send: (event) => onEvent({ sessionId: request.sessionId, ...event }),
          resolve,
          reject,
        }),
      ),
    resume: async (id) => void resumed.push(id),
    cancel: async (id) => void cancelled.push(id),
    newId: () => `session-${++ids}`,
  };
  const search = createCommitSearch(backend, () => {});
  return { search, started, cancelled, resumed };
}
const inputs = (query: string, partial: Partial<SearchInputs> = {}): SearchInputs => ({
  repoPath: "/repo",
  query,
  scope: "currentCheckout",
  topoOrder: false,
  settingsKey: "AuthorDate:",
  ...partial,
});
const later = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("commit search", () => {
  it("starts one session for a query typed within 300 ms, and none for spaces", async () => {
    const { search, started } = harness();
    for (const query of ["f", "fi", "fix"]) {
      search.setInputs(inputs(query));
      await later(100);
    }
    await later(300);
    expect(started.map((session) => session.query)).toEqual(["fix"]);

    const spaces = harness();
    spaces.search.setInputs(inputs("   "));
    await later(1000);
    expect(spaces.started).toEqual([]);
  });

  it("streams matches, pauses, appends on load more and ignores other sessions", async () => {
    const { search, started, resumed } = harness();
    search.setInputs(inputs("fix"));
    await later(300);
    const session = started[0];
    session.send({ commits: [match("a")], scannedCount: 50, status: "scanning" });
    session.send({ sessionId: "someone-else", commits: [match("x")], scannedCount: 99, status: "complete" });
    expect(search.state()).toMatchObject({ scanned: 50, status: "scanning" });
    session.send({ commits: [match("b")], scannedCount: 80, status: "paused" });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["a", "b"]);
    search.loadMore();
    expect(resumed).toEqual([session.id]);
    expect(search.state().status).toBe("scanning");
    session.send({ commits: [match("c")], scannedCount: 120, status: "complete" });
    expect(search.state()).toMatchObject({ scanned: 120, status: "complete" });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["a", "b", "c"]);
  });

  it("restarts with an empty list on a scope change, cancelling the old session", async () => {
    const { search, started, cancelled } = harness();
    search.setInputs(inputs("fix"));
    await later(300);
    started[0].send({ commits: [match("a")], scannedCount: 10, status: "complete" });
    search.setInputs(inputs("fix", { scope: "allRefs" }));
    expect(cancelled).toEqual([started[0].id]);
    await later(300);
    expect(started[1].scope).toBe("allRefs");
    expect(search.state().commits).toEqual([]);
    // The old session's late messages change nothing.
    started[0].send({ commits: [match("z")], scannedCount: 11, status: "complete" });
    expect(search.state().commits).toEqual([]);
  });

  it("shows only the newest query's matches, whatever order the sessions answer in", async () => {
    const { search, started, cancelled } = harness();
    search.setInputs(inputs("fi"));
    await later(300);
    started[0].send({ commits: [match("a")], scannedCount: 10, status: "scanning" });
    // The query is typed on while the first session streams: it is cancelled at once, and the
    // matches shown no longer belong to the query in force.
    search.setInputs(inputs("fix"));
    expect(cancelled).toEqual([started[0].id]);
    expect(search.state().requestKey).not.toBe(search.requestKey());
    await later(300);
    expect(started.map((session) => session.query)).toEqual(["fi", "fix"]);
    started[1].send({ commits: [match("b")], scannedCount: 5, status: "scanning" });
    // The older session's portions, its end and its failure, arriving after the newer one's.
    started[0].send({ commits: [match("c")], scannedCount: 40, status: "complete" });
    started[0].reject("cancelled");
    await later(0);
    expect(search.state()).toMatchObject({ requestKey: search.requestKey(), status: "scanning", scanned: 5 });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["b"]);
    started[1].send({ commits: [match("d")], scannedCount: 50, status: "complete" });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["b", "d"]);
  });

  it("defers a refresh until the portion stops and keeps the matches until the new session reports", async () => {
    const { search, started } = harness();
    search.setInputs(inputs("fix"));
    await later(300);
    started[0].send({ commits: [match("a")], scannedCount: 10, status: "scanning" });
    search.refresh();
    await later(300);
    expect(started).toHaveLength(1);
    started[0].send({ commits: [match("b")], scannedCount: 20, status: "paused" });
    await later(300);
    expect(started).toHaveLength(2);
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["a", "b"]);
    started[1].send({ commits: [match("a")], scannedCount: 5, status: "scanning" });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["a", "b"]);
    started[1].send({ commits: [], scannedCount: 30, status: "complete" });
    expect(search.state().commits.map((commit) => commit.hash)).toEqual(["a"]);
  });

  it("cancels a start that was dropped before it answered and shows a plain failure's text", async () => {
    const { search, started, cancelled } = harness();
    search.setInputs(inputs("fix"));
    await later(300);
    search.setInputs(inputs(""));
    started[0].resolve();
    await later(0);
    expect(cancelled).toContain(started[0].id);

    search.setInputs(inputs("bug"));
    await later(300);
    started[1].reject("git is gone");
    await later(0);
    expect(search.state()).toMatchObject({ status: "error", error: { code: "search_failed", details: "git is gone" } });

    search.restart();
    expect(search.state().commits).toEqual([]);
    expect(search.state().status).toBe("scanning");
    await later(300);
    expect(started).toHaveLength(3);
  });
});
