import type { FileStatusItem, RepoStatus } from "../../shared/backend/types";

/** A modified file as the status reply lists it, counted when `counts` are given. */
export const modifiedFile = (
  path: string,
  counts: { additions: number; deletions: number } | null = null,
): FileStatusItem => ({
  path,
  status: "modified",
  kind: "file",
  additions: counts?.additions ?? null,
  deletions: counts?.deletions ?? null,
});

/** The status reply of a repository on "main" with no operation in progress, with `changes`. */
export const repoStatus = (changes: Partial<RepoStatus> = {}): RepoStatus => ({
  changedFiles: [],
  stagedFiles: [],
  unversionedFiles: [],
  unversionedItems: [],
  submodules: [],
  conflictedFiles: [],
  markedFiles: [],
  currentBranch: "main",
  detachedHead: false,
  shallow: false,
  mergeInProgress: false,
  mergeHeadBranch: null,
  mergeMessage: null,
  rebaseInProgress: false,
  rebaseOnto: null,
  rebaseBranch: null,
  amInProgress: false,
  cherryPickInProgress: false,
  cherryPickHead: null,
  revertInProgress: false,
  revertHead: null,
  ...changes,
});
