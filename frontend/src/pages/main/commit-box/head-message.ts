import type { CommitHistoryItem } from "../../../shared/backend/types";

/**
 * HEAD's message in the history, or empty when HEAD is unknown or not listed. The first history
 * row is not HEAD when the history shows all refs, so HEAD is found by its marker.
 */
export function headMessageIn(history: readonly CommitHistoryItem[] | null, localHead: string | null): string {
  if (!history || !localHead) return "";
  return history.find((commit) => commit.hash === localHead)?.message ?? "";
}
