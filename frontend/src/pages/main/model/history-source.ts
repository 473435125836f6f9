import type { CommitHistoryItem, CommitHistoryRequest, CommitLogScope } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";

export const HISTORY_PAGE_SIZE = 100;

export interface HistoryInputs {
  repoPath: string | null;
  scope: CommitLogScope;
  topoOrder: boolean;
}

export interface HistoryState {
  commits: CommitHistoryItem[];
  loading: boolean;
  loadingMore: boolean;
  hasMore: boolean;
  error: string | null;
  loadMoreError: string | null;
}

export interface HistorySource {
  state(): HistoryState;
  /** A new repository, scope or order empties the list and reloads it. */
  setInputs(inputs: HistoryInputs): void;
  /** Regaining the focus runs the refresh that was held back while it was away. */
  setFocused(focused: boolean): void;
  /** Reloads every row paged in so far in one request; held back while the window is unfocused. */
  refresh(options?: { force?: boolean }): Promise<void>;
  loadMore(): Promise<void>;
}

export type FetchHistory = (request: CommitHistoryRequest) => Promise<CommitHistoryItem[]>;

const initialState = (): HistoryState => ({
  commits: [],
  loading: false,
  loadingMore: false,
  hasMore: true,
  error: null,
  loadMoreError: null,
});

/**
 * The paged history of one workspace. Every answer is matched against the inputs and counters of
 * the moment it was asked for, so an answer to an older scope or an older request is dropped.
 */
export function createHistorySource(
  fetch: FetchHistory,
  onChange: (state: HistoryState) => void,
  initial: HistoryInputs & { focused: boolean },
): HistorySource {
  let inputs: HistoryInputs = { repoPath: initial.repoPath, scope: initial.scope, topoOrder: initial.topoOrder };
  let focused = initial.focused;
  let state = initialState();
  let lastHash: string | null = null;
  let loaded = 0;
  // The hashes of `state.commits`, grown with it: a page is checked against them, not a new set.
  let known = new Set<string>();
  let pending = false;
  let refreshNumber = 0;
  let loadMoreNumber = 0;

  const set = (next: Partial<HistoryState>) => {
    state = { ...state, ...next };
    onChange(state);
  };
  const sameInputs = (asked: HistoryInputs) =>
    asked.repoPath === inputs.repoPath && asked.scope === inputs.scope && asked.topoOrder === inputs.topoOrder;

  const refresh = async (options: { force?: boolean } = {}) => {
    if (!options.force && !focused) {
      pending = true;
      return;
    }
    const asked = inputs;
    if (!asked.repoPath) {
      refreshNumber += 1;
      lastHash = null;
      loaded = 0;
      known = new Set();
      set({ commits: [], loading: false });
      return;
    }
    const number = ++refreshNumber;
    const limit = Math.max(HISTORY_PAGE_SIZE, loaded);
    const current = () => number === refreshNumber && sameInputs(asked) && loaded <= limit;
    set({ loading: true });
    try {
      const commits = await fetch({
        repoPath: asked.repoPath,
        limit,
        scope: asked.scope,
        topoOrder: asked.topoOrder,
      });
      if (!current()) return;
      lastHash = commits.at(-1)?.hash ?? null;
      loaded = commits.length;
      known = new Set(commits.map((commit) => commit.hash));
      set({ commits, hasMore: commits.length === limit, error: null, loading: false });
    } catch (failure) {
      if (current()) set({ error: errorText(failure), loading: false });
    } finally {
      if (number === refreshNumber && state.loading) set({ loading: false });
    }
  };

  const loadMore = async () => {
    const asked = inputs;
    if (!asked.repoPath || state.loadingMore || !state.hasMore || lastHash === null) return;
    const number = ++loadMoreNumber;
    const askedAfter = lastHash;
    const askedOffset = loaded;
    const current = () =>
      number === loadMoreNumber && sameInputs(asked) && lastHash === askedAfter && loaded === askedOffset;
    set({ loadingMore: true, loadMoreError: null });
    try {
      const page = await fetch({
        repoPath: asked.repoPath,
        limit: HISTORY_PAGE_SIZE,
        afterHash: askedAfter,
        offset: askedOffset,
        scope: asked.scope,
        topoOrder: asked.topoOrder,
      });
      if (!current()) return;
      const fresh = page.filter((commit) => !known.has(commit.hash));
      for (const commit of fresh) known.add(commit.hash);
      if (fresh.length > 0) {
        lastHash = page.at(-1)?.hash ?? lastHash;
        loaded += fresh.length;
      }
      set({
        commits: fresh.length > 0 ? state.commits.concat(fresh) : state.commits,
        hasMore: page.length === HISTORY_PAGE_SIZE && fresh.length > 0,
        loadingMore: false,
      });
    } catch (failure) {
      if (current()) set({ loadMoreError: errorText(failure), loadingMore: false });
    } finally {
      if (number === loadMoreNumber && state.loadingMore) set({ loadingMore: false });
    }
  };

  return {
    state: () => state,
    setInputs(next) {
      if (sameInputs(next)) return;
      inputs = { ...next };
      refreshNumber += 1;
      loadMoreNumber += 1;
      lastHash = null;
      loaded = 0;
      known = new Set();
      state = initialState();
      onChange(state);
      void refresh();
    },
    setFocused(next) {
      focused = next;
      if (focused && pending) {
        pending = false;
        void refresh({ force: true });
      }
    },
    refresh,
    loadMore,
  };
}
