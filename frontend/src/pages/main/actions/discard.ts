import type { OperationResult } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { fileName, type ActionFeedback } from "./feedback";

/** Whether a discard asks first: always for "all", for two or more paths, or while confirmation is on. */
export function discardNeedsConfirmation(paths: readonly string[], confirmRevert: boolean, all: boolean): boolean {
  if (all) return true;
  return confirmRevert || paths.length >= 2;
}

export interface DiscardDeps extends ActionFeedback {
  repoPath: string | null;
  discardFile(repoPath: string, filePath: string): Promise<OperationResult>;
  refreshStatus(): Promise<unknown>;
}

/**
 * Discards the paths one after the other; the first failure stops the rest. The status is read
 * again either way, since a failure can come after some paths were already discarded.
 */
export async function discardPaths(deps: DiscardDeps, paths: readonly string[]) {
  const { repoPath } = deps;
  if (!repoPath || paths.length === 0) return;
  let report: () => void;
  try {
    let backend = "unknown";
    for (const path of paths) backend = (await deps.discardFile(repoPath, path)).backendUsed || "unknown";
    report = () => {
      deps.showToast(
        deps.t("projectView:toast.revertedFiles", { count: paths.length, file: fileName(paths[0]) }),
        "error",
      );
      deps.log("info", deps.t("projectView:log.revertedFiles", { count: paths.length, path: paths[0] }), backend);
    };
  } catch (failure) {
    const message = errorText(failure);
    report = () => {
      deps.showToast(message, "error");
      deps.log("error", deps.t("projectView:log.revertFailed", { message }), "unknown");
    };
  }
  // The toast says the discard is done, so the list shows its outcome first.
  await deps.refreshStatus().catch(() => undefined);
  report();
}
