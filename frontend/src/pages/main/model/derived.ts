import type { BranchInfo, RepoStatus } from "../../../shared/backend/types";

export type PushAction = "detached" | "push" | "publish" | "repair-upstream";

export function currentBranchInfo(branches: readonly BranchInfo[]): BranchInfo | null {
  return branches.find((branch) => branch.isCurrent && !branch.isRemote) ?? null;
}

export function pushActionFor(currentBranch: string | null, info: BranchInfo | null): PushAction {
  if (currentBranch?.startsWith("detached@")) return "detached";
  if (!info || info.isRemote) return "push";
  if (info.upstreamStatus === "none") return "publish";
  if (info.upstreamStatus === "missing") return "repair-upstream";
  return "push";
}

/**
 * Whether the work tree holds changes of its own: files, conflicts or submodule work. A submodule
 * that was never initialised has nothing checked out to lose: git stashes nothing for it and
 * switches branches over it.
 */
export function hasLocalChanges(status: RepoStatus | null): boolean {
  if (!status) return false;
  return (
    status.stagedFiles.length > 0 ||
    status.changedFiles.length > 0 ||
    status.unversionedFiles.length > 0 ||
    status.conflictedFiles.length > 0 ||
    status.submodules.some((submodule) => submodule.state !== "clean" && submodule.state !== "uninitialised")
  );
}

/** The file count the centre shows for a status: every path that differs from HEAD, once. */
export function changedPathCount(status: RepoStatus | null): number {
  if (!status) return 0;
  const paths = new Set<string>();
  for (const file of status.stagedFiles) paths.add(file.path);
  for (const file of status.changedFiles) paths.add(file.path);
  for (const path of status.unversionedFiles) paths.add(path);
  for (const file of status.conflictedFiles) paths.add(file.path);
  return paths.size;
}
