// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CommitHistoryItem, CommitHistoryRequest } from "../../../shared/backend/types";
import { createHistorySource, type HistoryInputs, type HistoryState } from "./history-source";

const commit = (index: number): CommitHistoryItem => ({
  hash: `h${index}`,
  shortHash: `h${index}`.slice(0, 7),
  author: "Ada",
  authorEmail: "ada@example.com",
  date: "2026-01-01T00:00:00Z",
  message: `commit ${index}`,
  parentHashes: [`h${index + 1}`],
  refDecorations: [],
  signatureStatus: "none",
  keyType: null,
});

/** A history of `total` commits answered as the back end pages it. */
const historyOf = (total: number) => {
  const all = Array.from({ length: total }, (_, index) => commit(index));
  return (request: CommitHistoryRequest) => {
    const start = request.offset ?? 0;
    return all.slice(start, start + (request.limit ?? 100));
  };
};

interface Deferred {
  request: CommitHistoryRequest;
  resolve(value: CommitHistoryItem[]): void;
  reject(reason: unknown): void;
}

function harness(options: { total?: number; manual?: boolean; focused?: boolean; inputs?: Partial<HistoryInputs> }) {
  const requests: CommitHistoryRequest[] = [];
  const waiting: Deferred[] = [];
  const answer = historyOf(options.total ?? 0);
  const states: HistoryState[] = [];
  const source = createHistorySource(
    (request) => {
      requests.push(request);
      if (!options.manual) return Promise.resolve(answer(request));
      return new Promise((resolve, reject) => waiting.push({ request, resolve, reject }));
    },
    (state) => states.push(state),
    {
      repoPath: "/repo",
      scope: "currentCheckout",
      topoOrder: false,
      focused: options.focused ?? true,
      ...options.inputs,
    },
  );
  return { source, requests, waiting, states, answer };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("history source", () => {
  it("pages 100 at a time and reloads every page in one request", async () => {
    const { source, requests } = harness({ total: 250 });
    await source.refresh();
    expect(source.state().commits).toHaveLength(100);
    expect(source.state().hasMore).toBe(true);
    await source.loadMore();
    await source.loadMore();
    expect(source.state().commits).toHaveLength(250);
    expect(source.state().hasMore).toBe(false);
    expect(requests[1]).toMatchObject({ limit: 100, afterHash: "h99", offset: 100 });
    expect(requests[2]).toMatchObject({ limit: 100, afterHash: "h199", offset: 200 });

    await source.refresh();
    expect(requests[3]).toEqual({ repoPath: "/repo", limit: 250, scope: "currentCheckout", topoOrder: false });
    expect(source.state().commits).toHaveLength(250);
    // As many rows as asked for: the button comes back once, and an empty page hides it.
    expect(source.state().hasMore).toBe(true);
    await source.loadMore();
    expect(source.state().hasMore).toBe(false);
    expect(source.state().commits).toHaveLength(250);
  });

  it("stops offering more when a page only repeats known rows or comes back empty", async () => {
    const repeating = harness({ manual: true });
    const load = repeating.source.refresh();
    repeating.waiting[0].resolve(Array.from({ length: 100 }, (_, index) => commit(index)));
    await load;
    const more = repeating.source.loadMore();
    repeating.waiting[1].resolve(Array.from({ length: 100 }, (_, index) => commit(index)));
    await more;
    expect(repeating.source.state().commits).toHaveLength(100);
    expect(repeating.source.state().hasMore).toBe(false);

    const exact = harness({ total: 100 });
    await exact.source.refresh();
    expect(exact.source.state().hasMore).toBe(true);
    await exact.source.loadMore();
    expect(exact.source.state().hasMore).toBe(false);
    expect(exact.source.state().commits).toHaveLength(100);
  });

  it("checks a page against the rows of the list it follows, whatever lists came before", async () => {
    const { source, waiting } = harness({ manual: true });
    const page = (from: number, to: number) => Array.from({ length: to - from }, (_, index) => commit(from + index));
    const answer = async (run: Promise<void>, rows: CommitHistoryItem[]) => {
      waiting.at(-1)?.resolve(rows);
      await run;
    };
    await answer(source.refresh(), page(0, 100));
    await answer(source.loadMore(), page(100, 200));
    // The history was rewritten: a refresh of the 200 rows brings other commits.
    await answer(source.refresh({ force: true }), page(1000, 1200));
    // A page holding rows of the list before the refresh, and one of its own repeated.
    await answer(source.loadMore(), [...page(150, 249), commit(1199)]);
    expect(source.state().commits.map((row) => row.hash)).toEqual([
      ...page(1000, 1200).map((row) => row.hash),
      ...page(150, 249).map((row) => row.hash),
    ]);
    expect(source.state().hasMore).toBe(true);
    // Another repository: nothing of the first one's list counts as known.
    source.setInputs({ repoPath: "/other", scope: "currentCheckout", topoOrder: false });
    await answer(Promise.resolve(), page(1000, 1100));
    await flush();
    await answer(source.loadMore(), page(1100, 1200));
    expect(source.state().commits).toHaveLength(200);
  });

  it("drops an answer that arrives after the scope changed", async () => {
    const { source, waiting } = harness({ manual: true });
    const first = source.refresh();
    source.setInputs({ repoPath: "/repo", scope: "allRefs", topoOrder: false });
    expect(waiting[1].request.scope).toBe("allRefs");
    waiting[0].resolve([commit(1)]);
    await first;
    expect(source.state().commits).toEqual([]);
    waiting[1].resolve(Array.from({ length: 100 }, (_, index) => commit(index + 2)));
    await flush();
    expect(source.state().commits[0].hash).toBe("h2");

    // A page asked for under the old order is dropped too.
    const more = source.loadMore();
    source.setInputs({ repoPath: "/repo", scope: "allRefs", topoOrder: true });
    expect(waiting[2].request.afterHash).toBe("h101");
    waiting[2].resolve([commit(500)]);
    await more;
    expect(source.state().commits).toEqual([]);
    expect(source.state().loadingMore).toBe(false);
    expect(waiting[3].request).toMatchObject({ topoOrder: true, limit: 100 });
  });

  it("keeps only the newest refresh's answer", async () => {
    const { source, waiting } = harness({ manual: true });
    const older = source.refresh();
    const newer = source.refresh();
    waiting[1].resolve([commit(2)]);
    await newer;
    waiting[0].resolve([commit(1)]);
    await older;
    expect(source.state().commits.map((row) => row.hash)).toEqual(["h2"]);
    expect(source.state().loading).toBe(false);
  });

  it("reports a failed load and a failed page apart, keeping the loaded rows", async () => {
    const { source, waiting } = harness({ manual: true });
    const failing = source.refresh();
    waiting[0].reject(new Error("not a repository"));
    await failing;
    expect(source.state()).toMatchObject({ error: "not a repository", loading: false, commits: [] });

    const load = source.refresh();
    waiting[1].resolve(Array.from({ length: 100 }, (_, index) => commit(index)));
    await load;
    expect(source.state().error).toBeNull();
    const more = source.loadMore();
    waiting[2].reject("disk full");
    await more;
    expect(source.state()).toMatchObject({ loadMoreError: "disk full", loadingMore: false, hasMore: true });
    expect(source.state().commits).toHaveLength(100);
  });

  it("holds refreshes back while unfocused and runs one when the focus returns", async () => {
    const { source, requests } = harness({ total: 5, focused: false });
    await source.refresh();
    await source.refresh();
    expect(requests).toHaveLength(0);
    source.setFocused(true);
    await flush();
    expect(requests).toHaveLength(1);
    expect(source.state().commits).toHaveLength(5);
    source.setFocused(false);
    source.setFocused(true);
    expect(requests).toHaveLength(1);
    await source.refresh({ force: true });
    expect(requests).toHaveLength(2);
  });

  it("empties the list without a repository", async () => {
    const { source, requests } = harness({ total: 5 });
    await source.refresh();
    source.setInputs({ repoPath: null, scope: "currentCheckout", topoOrder: false });
    await flush();
    expect(source.state().commits).toEqual([]);
    await source.loadMore();
    expect(requests).toHaveLength(1);
  });
});
