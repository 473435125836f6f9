import { useEffect, useMemo, useState } from "react";
import type {
  BranchInfo,
  CommitLogScope,
  RemoteInfo,
  RepoStatus,
  StashEntry,
  TagInfo,
} from "../../../shared/backend/types";
import { getBranches, getRemotes, getRepoStatus, getTags, stashList } from "../../../shared/backend";
import { useHistorySource } from "./use-history-source";
import { createLoader, type Loader, type LoaderState } from "./loader";

const empty = { value: null, loading: false, error: null };

function useLoader<T>(repoPath: string | null, fetch: (repoPath: string) => Promise<T>) {
  const [state, setState] = useState<LoaderState<T>>(empty);
  const loader = useMemo<Loader<T> | null>(
    () => (repoPath ? createLoader(() => fetch(repoPath), setState) : null),
    // One loader per repository: `fetch` is a module function.
    [repoPath, fetch],
  );
  useEffect(() => () => loader?.reset(), [loader]);
  return { state, loader };
}

/** The repository state the workspace reads from the back end, one loader each. */
export function useRepositoryState(
  repoPath: string | null,
  historyScope: CommitLogScope,
  topoOrder: boolean,
  focused: boolean,
) {
  const status = useLoader<RepoStatus>(repoPath, getRepoStatus);
  const branches = useLoader<BranchInfo[]>(repoPath, getBranches);
  const tags = useLoader<TagInfo[]>(repoPath, getTags);
  const remotes = useLoader<RemoteInfo[]>(repoPath, getRemotes);
  const stashes = useLoader<StashEntry[]>(repoPath, stashList);
  const history = useHistorySource(repoPath, historyScope, topoOrder, focused);

  return {
    status,
    branches,
    tags,
    remotes,
    stashes,
    history,
  };
}

export type RepositoryState = ReturnType<typeof useRepositoryState>;
