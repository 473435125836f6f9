import { useEffect, useState } from "react";
import { cancelCommitSearch, continueCommitSearch, startCommitSearch } from "../../../shared/backend";
import type { CommitLogScope, CommitSearchEvent } from "../../../shared/backend/types";
import { Channel } from "../../../shell";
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

/** The workspace's commit search over the title bar's query. */
export function useCommitSearch(
  repoPath: string | null,
  query: string,
  scope: CommitLogScope,
  topoOrder: boolean,
  settingsKey: string,
): CommitSearchView {
  const [state, setState] = useState<SearchState | null>(null);
  const [search] = useState(() => createCommitSearch(backend, setState));
  useEffect(() => () => search.dispose(), [search]);
  useEffect(
    () => search.setInputs({ repoPath, query, scope, topoOrder, settingsKey }),
    [search, repoPath, query, scope, topoOrder, settingsKey],
  );
  const shown = state ?? search.state();
  return {
    active: repoPath !== null && query.trim() !== "",
    state: shown,
    current: shown.requestKey === search.requestKey(),
    search,
  };
}
