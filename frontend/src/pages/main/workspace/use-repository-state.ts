import { useEffect, useMemo, useState } from "react";
import type {
  BranchInfo,
  CommitHistoryItem,
  RemoteInfo,
  RepoStatus,
  StashEntry,
  TagInfo,
} from "../../../shared/backend/types";
import { getBranches, getCommitHistory, getRemotes, getRepoStatus, getTags, stashList } from "../../../shared/backend";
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
  historyScope: "currentCheckout" | "allRefs",
  topoOrder: boolean,
) {
  const status = useLoader<RepoStatus>(repoPath, getRepoStatus);
  const branches = useLoader<BranchInfo[]>(repoPath, getBranches);
  const tags = useLoader<TagInfo[]>(repoPath, getTags);
  const remotes = useLoader<RemoteInfo[]>(repoPath, getRemotes);
  const stashes = useLoader<StashEntry[]>(repoPath, stashList);
  const historyFetch = useMemo(
    () => (path: string) => getCommitHistory({ repoPath: path, scope: historyScope, topoOrder }),
    [historyScope, topoOrder],
  );
  const [historyState, setHistoryState] = useState<LoaderState<CommitHistoryItem[]>>(empty);
  const history = useMemo(
    () => (repoPath ? createLoader(() => historyFetch(repoPath), setHistoryState) : null),
    [repoPath, historyFetch],
  );
  useEffect(() => () => history?.reset(), [history]);

  return {
    status,
    branches,
    tags,
    remotes,
    stashes,
    history: { state: historyState, loader: history },
  };
}

export type RepositoryState = ReturnType<typeof useRepositoryState>;
