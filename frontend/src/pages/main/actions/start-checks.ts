import type { RepoStatus } from "../../../shared/backend/types";
import { hasLocalChanges } from "../model/derived";

export type SequencerStart = "merge" | "rebase" | "cherryPick" | "revert";

/** A merge counts only files; a submodule whose state alone differs does not keep it from starting. */
const hasChangedFiles = (status: RepoStatus) =>
  status.stagedFiles.length > 0 || status.changedFiles.length > 0 || status.unversionedFiles.length > 0;

/**
 * Why an operation may not start now, as the key of its toast under `projectView:toast`, or null
 * when it may. The checks run in the order the user most needs to hear about.
 */
export function startRefusal(
  operation: SequencerStart,
  status: RepoStatus | null,
  target?: string | null,
): string | null {
  if (!status) return null;
  const checks: [boolean, string][] = (() => {
    switch (operation) {
      case "merge":
        return [
          [status.cherryPickInProgress, "cannotMergeDuringCherryPick"],
          [status.rebaseInProgress, "cannotMergeDuringRebase"],
          [hasChangedFiles(status), "mergeBlockedByChanges"],
        ];
      case "rebase":
        return [
          [status.cherryPickInProgress, "cannotRebaseDuringCherryPick"],
          [status.mergeInProgress, "cannotRebaseDuringMerge"],
          [status.rebaseInProgress, "rebaseAlreadyInProgress"],
          [!status.currentBranch || target === status.currentBranch, "chooseDifferentRebaseBranch"],
          [hasLocalChanges(status), "rebaseBlockedByChanges"],
        ];
      case "cherryPick":
        return [
          [status.mergeInProgress, "cannotCherryPickDuringMerge"],
          [status.rebaseInProgress, "cannotCherryPickDuringRebase"],
          [status.cherryPickInProgress, "cherryPickAlreadyInProgress"],
          [hasLocalChanges(status), "cherryPickBlockedByChanges"],
        ];
      case "revert":
        return [
          [status.mergeInProgress, "cannotRevertDuringMerge"],
          [status.rebaseInProgress, "cannotRevertDuringRebase"],
          [status.cherryPickInProgress, "cannotRevertDuringCherryPick"],
          [status.revertInProgress, "revertAlreadyInProgress"],
          [hasLocalChanges(status), "revertBlockedByChanges"],
        ];
    }
  })();
  return checks.find(([refused]) => refused)?.[1] ?? null;
}

/**
 * Whether `text` carries `code` as a whole token: a code that is the start of a longer one
 * (`..._INVALID` inside `..._INVALID_CHARACTER`) does not count.
 */
export function hasCode(text: string, code: string): boolean {
  let from = 0;
  for (;;) {
    const at = text.indexOf(code, from);
    if (at < 0) return false;
    const next = text.charAt(at + code.length);
    if (!/[A-Z_]/.test(next)) return true;
    from = at + 1;
  }
}
