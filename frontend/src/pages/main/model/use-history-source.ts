import { useEffect, useState } from "react";
import { getCommitHistory } from "../../../shared/backend";
import type { CommitLogScope } from "../../../shared/backend/types";
import { createHistorySource, type HistorySource, type HistoryState } from "./history-source";

/** The workspace's paged history, following the repository, scope, order and window focus. */
export function useHistorySource(
  repoPath: string | null,
  scope: CommitLogScope,
  topoOrder: boolean,
  focused: boolean,
): { state: HistoryState; source: HistorySource } {
  const [source] = useState(() =>
    createHistorySource(getCommitHistory, (next) => setState(next), { repoPath, scope, topoOrder, focused }),
  );
  const [state, setState] = useState<HistoryState>(source.state);
  useEffect(() => source.setInputs({ repoPath, scope, topoOrder }), [source, repoPath, scope, topoOrder]);
  useEffect(() => source.setFocused(focused), [source, focused]);
  return { state, source };
}
