import type { CommitHistoryItem, CommitLogScope, CommitSearchEvent } from "../../../shared/backend/types";
import { SEARCH_DEBOUNCE_MS } from "../model/search-query";

export interface SearchInputs {
  repoPath: string | null;
  query: string;
  scope: CommitLogScope;
  topoOrder: boolean;
  /** The date mode and Git program: a change of either starts the search again. */
  settingsKey: string;
}

export interface SearchError {
  code: string;
  details: string;
}

export interface SearchState {
  requestKey: string;
  sessionId: string | null;
  commits: CommitHistoryItem[];
  scanned: number;
  status: CommitSearchEvent["status"];
  error: SearchError | null;
}

export interface SearchBackend {
  start(
    request: { repoPath: string; query: string; scope: CommitLogScope; topoOrder: boolean; sessionId: string },
    onEvent: (event: CommitSearchEvent) => void,
  ): Promise<void>;
  resume(sessionId: string): Promise<void>;
  cancel(sessionId: string): Promise<void>;
  newId(): string;
}

export interface CommitSearch {
  state(): SearchState;
  /** The key of the inputs in force; the shown matches belong to them only when the keys agree. */
  requestKey(): string;
  setInputs(inputs: SearchInputs): void;
  loadMore(): void;
  restart(): void;
  /** Starts again after an operation, waiting for a running portion to stop first. */
  refresh(): void;
  dispose(): void;
}

const emptyState = (): SearchState => ({
  requestKey: "",
  sessionId: null,
  commits: [],
  scanned: 0,
  status: "scanning",
  error: null,
});

/** Failures of the search commands are `{code, details}`; anything else keeps its text. */
export function searchError(failure: unknown): SearchError {
  if (failure && typeof failure === "object" && "code" in failure && "details" in failure) {
    const { code, details } = failure as { code: unknown; details: unknown };
    return { code: String(code), details: typeof details === "string" ? details : "" };
  }
  return { code: "search_failed", details: failure instanceof Error ? failure.message : String(failure) };
}

const active = (inputs: SearchInputs | null) =>
  inputs !== null && inputs.repoPath !== null && inputs.query.trim() !== "";

interface Session {
  id: string;
  key: string;
  status: CommitSearchEvent["status"];
  refreshQueued: boolean;
  matches: CommitHistoryItem[];
}

/**
 * The streamed commit search of one workspace: one session at a time, started 300 ms after the
 * inputs settle, cancelled as soon as it is no longer wanted.
 */
export function createCommitSearch(backend: SearchBackend, onChange: (state: SearchState) => void): CommitSearch {
  let inputs: SearchInputs | null = null;
  let restarts = 0;
  let state = emptyState();
  let session: Session | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let cleanup: (() => void) | null = null;

  const set = (next: SearchState) => {
    state = next;
    onChange(state);
  };
  const requestKey = () =>
    inputs === null
      ? ""
      : JSON.stringify([inputs.repoPath, inputs.query.trim(), inputs.scope, inputs.topoOrder, inputs.settingsKey]);
  const sessionKey = () => JSON.stringify([requestKey(), restarts]);

  const bumpRestarts = () => {
    restarts += 1;
    begin();
  };

  function begin() {
    cleanup?.();
    cleanup = null;
    if (!active(inputs)) {
      if (state.requestKey !== "" || state.commits.length > 0) set(emptyState());
      return;
    }
    let cancelled = false;
    let started: Session | null = null;
    const wait = setTimeout(() => {
      timer = null;
      const asked = inputs as SearchInputs & { repoPath: string };
      const key = sessionKey();
      const request = requestKey();
      const own: Session = { id: backend.newId(), key, status: "scanning", refreshQueued: false, matches: [] };
      session = own;
      started = own;
      if (state.requestKey !== request) {
        set({ ...emptyState(), requestKey: request, sessionId: own.id });
      }
      const current = () => !cancelled && session === own && sessionKey() === own.key;
      const onEvent = (event: CommitSearchEvent) => {
        if (!current() || event.sessionId !== own.id) return;
        own.status = event.status;
        own.matches = [...own.matches, ...event.commits];
        const earlier = state.requestKey === request && state.sessionId !== own.id;
        if (!(earlier && event.status === "scanning")) {
          set({
            requestKey: request,
            sessionId: own.id,
            commits: earlier && event.status === "error" ? state.commits : own.matches,
            scanned: event.scannedCount,
            status: event.status,
            error: event.error ? searchError(event.error) : null,
          });
        }
        if (event.status !== "scanning" && own.refreshQueued) {
          own.refreshQueued = false;
          bumpRestarts();
        }
      };
      backend
        .start(
          {
            repoPath: asked.repoPath,
            query: asked.query.trim(),
            scope: asked.scope,
            topoOrder: asked.topoOrder,
            sessionId: own.id,
          },
          onEvent,
        )
        .then(
          () => {
            if (cancelled) backend.cancel(own.id).catch(() => undefined);
          },
          (failure: unknown) => {
            if (!current()) return;
            own.status = "error";
            if (own.refreshQueued) bumpRestarts();
            else set({ ...state, status: "error", error: searchError(failure) });
          },
        );
    }, SEARCH_DEBOUNCE_MS);
    timer = wait;
    cleanup = () => {
      cancelled = true;
      if (timer === wait) {
        clearTimeout(wait);
        timer = null;
      }
      if (started) {
        if (session === started) session = null;
        backend.cancel(started.id).catch(() => undefined);
      }
    };
  }

  return {
    state: () => state,
    requestKey,
    setInputs(next) {
      const before = inputs === null ? null : requestKey();
      inputs = { ...next };
      if (before !== requestKey()) begin();
    },
    loadMore() {
      const own = session;
      if (!own || own.key !== sessionKey() || own.status !== "paused") return;
      own.status = "scanning";
      set({ ...state, status: "scanning", error: null });
      backend.resume(own.id).catch((failure: unknown) => {
        if (session !== own) return;
        own.status = "error";
        if (own.refreshQueued) bumpRestarts();
        else set({ ...state, status: "error", error: searchError(failure) });
      });
    },
    restart() {
      set(emptyState());
      bumpRestarts();
    },
    refresh() {
      const own = session;
      if (!own || own.key !== sessionKey()) return;
      if (own.status === "scanning") own.refreshQueued = true;
      else bumpRestarts();
    },
    dispose() {
      cleanup?.();
      cleanup = null;
    },
  };
}
