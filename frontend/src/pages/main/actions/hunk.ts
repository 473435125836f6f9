import type { FileDiff, OperationResult } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import type { ActionFeedback } from "./feedback";

export interface HunkTarget {
  filePath: string;
  /** The side the diff shows: a staged file's hunk is unstaged, an unstaged file's staged. */
  staged: boolean;
  hunkIndex: number;
  /** The "@@" line the page showed for that hunk. */
  header: string;
}

export interface HunkDeps extends Pick<ActionFeedback, "showToast" | "t"> {
  repoPath: string | null;
  getDiff(repoPath: string, filePath: string, staged: boolean): Promise<FileDiff>;
  stageHunk(repoPath: string, filePath: string, hunkIndex: number): Promise<OperationResult>;
  unstageHunk(repoPath: string, filePath: string, hunkIndex: number): Promise<OperationResult>;
  refreshStatus(): Promise<unknown>;
  reloadDiff(): void;
}

/**
 * Stages or unstages one hunk. The back end addresses hunks by position, so the diff is read again
 * first: when the hunk at that position no longer has the header the page showed, nothing is
 * applied and the user is asked to reload, rather than staging a different hunk.
 */
export async function applyHunk(deps: HunkDeps, target: HunkTarget) {
  const { repoPath } = deps;
  if (!repoPath) return;
  try {
    const current = await deps.getDiff(repoPath, target.filePath, target.staged);
    if (current.hunks[target.hunkIndex]?.header !== target.header) {
      deps.showToast(deps.t("projectView:toast.hunkChanged"), "error");
      deps.reloadDiff();
      return;
    }
    if (target.staged) await deps.unstageHunk(repoPath, target.filePath, target.hunkIndex);
    else await deps.stageHunk(repoPath, target.filePath, target.hunkIndex);
    // The toast says the hunk moved, so the list shows that first.
    await deps.refreshStatus().catch(() => undefined);
    deps.reloadDiff();
    deps.showToast(
      deps.t(target.staged ? "projectView:toast.unstagedHunk" : "projectView:toast.stagedHunk"),
      "success",
    );
  } catch (failure) {
    deps.showToast(errorText(failure), "error");
  }
}
