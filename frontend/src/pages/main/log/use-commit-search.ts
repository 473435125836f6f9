import { startTransition, useEffect, useRef, useState } from "react";
import { cancelCommitSearch, continueCommitSearch, startCommitSearch } from "../../../shared/backend";
import type { CommitLogScope, CommitSearchEvent } from "../../../shared/backend/types";
import { Channel } from "../../../shell";
import type { SearchQuery } from "../model/search-query";
import { createCommitSearch, type CommitSearch, type SearchState } from "./commit-search";

/** A random version-4 UUID; `crypto.randomUUID` needs a secure context, which a custom scheme may not be. */
export function newSessionId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const backend = {
  start: (request: Parameters<typeof startCommitSearch>[0], onEvent: (event: CommitSearchEvent) => void) =>
    startCommitSearch(request, new Channel<CommitSearchEvent>(onEvent)),
  resume: continueCommitSearch,
  cancel: cancelCommitSearch,
  newId: newSessionId,
};

export interface CommitSearchView {
  active: boolean;
  state: SearchState;
  /** Whether the shown matches belong to the query in force. */
  current: boolean;
  search: CommitSearch;
}

/**
 * The workspace's commit search over the title bar's query. The query is read from its store as it
 * changes, so a typed key renders the workspace again only when the search turns on or off or its
 * matches stop being the ones wanted.
 */
export function useCommitSearch(
  repoPath: string | null,
  queryStore: SearchQuery,
  scope: CommitLogScope,
  topoOrder: boolean,
  settingsKey: string,
): CommitSearchView {
  const [state, setState] = useState<SearchState | null>(null);
  // The matches and the search's turning on or off redraw the Log, which can take longer than the
  // time between two keys: they are drawn when the page has a moment, after the keys typed, and a
  // key typed meanwhile is drawn first.
  const [search] = useState(() => createCommitSearch(backend, (next) => startTransition(() => setState(next))));
  useEffect(() => () => search.dispose(), [search]);
  const [active, setActive] = useState(() => repoPath !== null && queryStore.get().trim() !== "");
  const shown = state ?? search.state();
  const shownKey = useRef(shown.requestKey);
  shownKey.current = shown.requestKey;
  const [, setCurrent] = useState(true);
  useEffect(() => {
    const follow = () => {
      search.setInputs({ repoPath, query: queryStore.get(), scope, topoOrder, settingsKey });
      startTransition(() => {
        setActive(repoPath !== null && queryStore.get().trim() !== "");
        setCurrent(shownKey.current === search.requestKey());
      });
    };
    follow();
    return queryStore.subscribe(follow);
  }, [search, queryStore, repoPath, scope, topoOrder, settingsKey]);
  return {
    active,
    state: shown,
    current: shown.requestKey === search.requestKey(),
    search,
  };
}
