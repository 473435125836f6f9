import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  checkPatchFile,
  exportCommitPatchFile,
  exportPatchFile,
  importPatchFile,
} from "../../../shared/backend/repository";
import {
  cherryPickAbort,
  cherryPickContinue,
  cherryPickStart,
  mergeAbort,
  mergeBranch,
  rebaseAbort,
  rebaseContinue,
  rebaseStart,
  reset,
  revertAbort,
  revertCommitStart,
  revertContinue,
} from "../../../shared/backend/sequencer";
import type { CommitProgressEvent } from "../../../shared/backend/types";
import { confirm, openDialog, saveDialog } from "../../../shared/dialogs";
import { Channel } from "../../../shell";
import type { ShowToast } from "../root/use-toast";
import type { WorkspaceController } from "../model/use-workspace";
import { createPatchActions } from "./patch-actions";
import { createSequencerActions, type SequencerCommands } from "./sequencer-actions";

/** The merge, rebase, cherry-pick, revert, reset and patch handlers of a workspace. */
export function useHistoryActions(controller: WorkspaceController, showToast: ShowToast) {
  const { t } = useTranslation();
  const [mergeSource, setMergeSource] = useState<string | null>(null);
  const live = useRef({ controller, showToast, t });
  live.current = { controller, showToast, t };

  const actions = useMemo(() => {
    const now = () => live.current.controller;
    // The hook loop hands a channel to each attempt; the commands that take one get it here.
    let progress: Channel<CommitProgressEvent> | null = null;
    const channel = () => progress ?? new Channel<CommitProgressEvent>();
    const feedback = {
      t: (key: string, options?: Record<string, unknown>) => live.current.t(key, options),
      showToast: (message: string, type: "success" | "info" | "error") => live.current.showToast(message, type),
      log: (level: "success" | "info" | "error", message: string, backend: string, details?: string | null) =>
        now().appendLog(level, message, backend, details),
    };
    const commands: SequencerCommands = {
      mergeBranch: (repoPath, branch, options, skipHooks) =>
        mergeBranch(repoPath, branch, options, channel(), skipHooks),
      mergeAbort,
      rebaseStart: (repoPath, onto) => rebaseStart(repoPath, onto, channel()),
      rebaseContinue: (repoPath) => rebaseContinue(repoPath, channel()),
      rebaseAbort,
      cherryPickStart,
      cherryPickContinue,
      cherryPickAbort,
      revertStart: revertCommitStart,
      revertContinue,
      revertAbort,
      reset,
    };
    const showChanges = () => now().setActiveTab("changes");
    const sequencer = createSequencerActions({
      ...feedback,
      repoPath: () => now().repoPath,
      status: () => now().status,
      guardBlocks: () => now().submoduleGuardBlocks(),
      flag: (flag) => now().activityStore.get().actionFlags[flag],
      setFlag: (flag, on) => now().setActionFlag(flag, on),
      confirm,
      runWithHooks: (operation, start) =>
        now().runWithHooks(operation, (attemptChannel, skipHooks) => {
          progress = attemptChannel;
          return start(skipHooks).finally(() => (progress = null));
        }),
      refreshAll: () => now().refreshAll(),
      showChanges,
      setForceWithLeaseBranch: (branch) => now().setForceWithLeaseBranch(branch),
      openMergeDialog: setMergeSource,
      commands,
    });
    const patches = createPatchActions({
      ...feedback,
      repoPath: () => now().repoPath,
      guardBlocks: () => now().submoduleGuardBlocks(),
      checkedFiles: () => {
        const { selection } = now();
        return [
          ...[...selection.checkedStaged].map((path) => ({ path, staged: true })),
          ...[...selection.checkedUnstaged].map((path) => ({ path, staged: false })),
        ];
      },
      confirm,
      openFile: openDialog,
      saveFile: saveDialog,
      refreshAll: () => now().refreshAll(),
      showChanges,
      commands: { checkPatchFile, importPatchFile, exportPatchFile, exportCommitPatchFile },
    });
    return { ...sequencer, ...patches };
  }, []);

  return {
    actions,
    mergeSource,
    closeMergeDialog: () => setMergeSource(null),
    confirmMerge: (strategy: Parameters<typeof actions.merge>[1]) => {
      const source = mergeSource;
      setMergeSource(null);
      if (source) void actions.merge(source, strategy);
    },
  };
}

export type HistoryActions = ReturnType<typeof useHistoryActions>;
