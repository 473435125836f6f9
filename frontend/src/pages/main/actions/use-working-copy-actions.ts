import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  commitChanges,
  conflictAcceptOurs,
  conflictAcceptTheirs,
  discardFile,
  getDiff,
  openExternalDiff,
  openMergeTool,
  openWorkingTreeDiff,
  setCommitPrimaryAction,
  setConfirmRevert as storeConfirmRevert,
  stageAll,
  stageFiles,
  stageHunk,
  unstageAll,
  unstageFile,
  unstageFiles,
  unstageHunk,
} from "../../../shared/backend";
import type { OperationResult } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { appendResultLog, backendLabel } from "../../../shared/result-log";
import { settingsStore } from "../../../shared/settings-store";
import { Channel } from "../../../shell";
import type { ShowToast } from "../root/use-toast";
import type { CommitAction } from "../commit-box/commit-message";
import type { HookProgress, HookRejection } from "../model/hook-decision";
import type { WorkspaceController } from "../model/use-workspace";
import { commitChangesWithHooks, type CommitRequest } from "./commit";
import { discardNeedsConfirmation, discardPaths } from "./discard";
import { fileName, type ActionFeedback } from "./feedback";
import { applyHunk, type HunkTarget } from "./hunk";
import { stageEverything, stagePaths, unstageEverything, unstagePaths, type SubmoduleStagingRoute } from "./staging";
import { chooseCommitAction, openDiffTool } from "./tools";

/** How the controller lets an action drive the hook banner and the rejection dialog. */
export interface HookChannel {
  setProgress(update: (current: HookProgress | null) => HookProgress | null): void;
  setRejection(rejection: HookRejection | null): void;
  awaitDecision(): Promise<boolean>;
}

export interface WorkingCopyActionInputs {
  controller: Pick<
    WorkspaceController,
    | "repoPath"
    | "status"
    | "settings"
    | "heldOperation"
    | "branchRemoteOperation"
    | "actionFlags"
    | "setActionFlag"
    | "withOperation"
    | "submoduleGuardBlocks"
    | "refreshStatus"
    | "refreshAll"
  >;
  hooks: HookChannel;
  showToast: ShowToast;
  confirmRevert: boolean;
  setConfirmRevert(value: boolean): void;
  /** The push of the current branch; "commit and push" commits only while there is none. */
  push?: () => Promise<unknown>;
  routeSubmodule?: SubmoduleStagingRoute;
}

export interface PendingDiscard {
  paths: string[];
}

/** The handlers that change the working copy and the index, and commit. */
export function useWorkingCopyActions(inputs: WorkingCopyActionInputs) {
  const { controller, hooks, showToast } = inputs;
  const { repoPath, status } = controller;
  const { t } = useTranslation("projectView");
  const [pendingDiscard, setPendingDiscard] = useState<PendingDiscard | null>(null);
  const [diffRevision, setDiffRevision] = useState(0);
  // The stored choice, shown at once when the user picks another (and put back if storing fails).
  const commitAction: CommitAction =
    controller.settings.commitPrimaryAction === "commitAndPush" ? "commitAndPush" : "commit";
  const hunkRunning = useRef(false);

  const feedback: ActionFeedback = useMemo(
    () => ({
      showToast,
      t: (key, options) => t(key, options),
      log: (level, message, backend, details) =>
        appendResultLog(level, message, backendLabel(backend), repoPath, details ?? null),
    }),
    [showToast, t, repoPath],
  );

  const stagingDeps = {
    ...feedback,
    repoPath,
    status,
    commands: { stageFiles, unstageFile, unstageFiles, stageAll, unstageAll },
    guardBlocks: controller.submoduleGuardBlocks,
    withOperation: controller.withOperation,
    refreshStatus: () => controller.refreshStatus(),
    routeSubmodule: inputs.routeSubmodule,
  };
  const stagingRef = useRef(stagingDeps);
  stagingRef.current = stagingDeps;

  const discardDeps = { ...feedback, repoPath, discardFile, refreshStatus: () => controller.refreshStatus() };
  const discardRef = useRef(discardDeps);
  discardRef.current = discardDeps;

  const { submoduleGuardBlocks } = controller;
  const requestDiscard = useCallback(
    (paths: string[], all: boolean) => {
      if (!repoPath || paths.length === 0 || submoduleGuardBlocks()) return;
      if (discardNeedsConfirmation(paths, inputs.confirmRevert, all)) setPendingDiscard({ paths });
      else void discardPaths(discardRef.current, paths);
    },
    [repoPath, inputs.confirmRevert, submoduleGuardBlocks],
  );

  const { setConfirmRevert } = inputs;
  const confirmDiscard = useCallback(
    (dontAskAgain: boolean) => {
      const pending = pendingDiscard;
      setPendingDiscard(null);
      if (!pending) return;
      if (dontAskAgain) {
        setConfirmRevert(false);
        storeConfirmRevert(false).catch(() => undefined);
      }
      void discardPaths(discardRef.current, pending.paths);
    },
    [pendingDiscard, setConfirmRevert],
  );

  const hunkBlocked =
    controller.actionFlags.hunkAction || controller.heldOperation !== null || controller.branchRemoteOperation !== null;
  const hunkBlockedRef = useRef(hunkBlocked);
  hunkBlockedRef.current = hunkBlocked;
  const { setActionFlag } = controller;
  const hunkAction = useCallback(
    async (target: HunkTarget) => {
      if (!repoPath || hunkRunning.current || hunkBlockedRef.current) return;
      if (status?.submodules.some((submodule) => submodule.path === target.filePath)) return;
      hunkRunning.current = true;
      setActionFlag("hunkAction", true);
      try {
        await applyHunk(
          {
            ...feedback,
            repoPath,
            getDiff,
            stageHunk,
            unstageHunk,
            refreshStatus: () => controller.refreshStatus(),
            reloadDiff: () => setDiffRevision((revision) => revision + 1),
          },
          target,
        );
      } finally {
        hunkRunning.current = false;
        setActionFlag("hunkAction", false);
      }
    },
    [repoPath, status, feedback, controller, setActionFlag],
  );

  const commit = useCallback(
    (request: CommitRequest) =>
      commitChangesWithHooks(request, {
        ...feedback,
        repoPath,
        status,
        withOperation: controller.withOperation,
        run: (message, amend, skipHooks, onMessage) =>
          commitChanges(repoPath ?? "", message, amend, skipHooks, new Channel(onMessage)),
        now: Date.now,
        setProgress: hooks.setProgress,
        setRejection: hooks.setRejection,
        awaitDecision: hooks.awaitDecision,
        refreshAll: controller.refreshAll,
        push: inputs.push,
      }),
    [feedback, repoPath, status, controller.withOperation, controller.refreshAll, hooks, inputs.push],
  );

  const showCommitAction = useCallback(
    (action: CommitAction) => settingsStore.keepLocal({ commitPrimaryAction: action }),
    [],
  );
  const selectCommitAction = useCallback(
    (choice: CommitAction) =>
      chooseCommitAction(
        { ...feedback, current: commitAction, show: showCommitAction, save: setCommitPrimaryAction },
        choice,
      ),
    [feedback, commitAction, showCommitAction],
  );

  const isSubmodule = useCallback(
    (path: string) => status?.submodules.some((submodule) => submodule.path === path) ?? false,
    [status],
  );

  const compareWorkingTree = useCallback(
    (filePath: string, staged: boolean) => {
      if (!repoPath || isSubmodule(filePath)) return;
      void openDiffTool(feedback, filePath, () => openWorkingTreeDiff(repoPath, filePath, staged));
    },
    [repoPath, isSubmodule, feedback],
  );

  const openCommitFile = useCallback(
    (commitHash: string, filePath: string) => {
      if (!repoPath) return;
      void openDiffTool(feedback, filePath, () => openExternalDiff(repoPath, commitHash, filePath));
    },
    [repoPath, feedback],
  );

  const openMerge = useCallback(
    (filePath: string) => {
      if (!repoPath || controller.submoduleGuardBlocks()) return;
      openMergeTool(repoPath, filePath).catch((failure: unknown) => showToast(errorText(failure), "error"));
    },
    [repoPath, controller, showToast],
  );

  const accept = useCallback(
    async (side: "theirs" | "ours", filePath: string) => {
      if (!repoPath || controller.submoduleGuardBlocks()) return;
      const theirs = side === "theirs";
      const run: (repo: string, path: string) => Promise<OperationResult> = theirs
        ? conflictAcceptTheirs
        : conflictAcceptOurs;
      try {
        const result = await run(repoPath, filePath);
        const file = fileName(filePath);
        showToast(theirs ? t("toast.acceptedTheirs", { file }) : t("toast.acceptedOurs", { file }), "success");
        const entry = theirs ? t("log.acceptedTheirs", { path: filePath }) : t("log.acceptedOurs", { path: filePath });
        feedback.log("success", entry, result.backendUsed);
      } catch (failure) {
        const message = errorText(failure);
        showToast(message, "error");
        feedback.log(
          "error",
          theirs ? t("log.acceptTheirsFailed", { message }) : t("log.acceptOursFailed", { message }),
          "unknown",
        );
      }
      await controller.refreshStatus().catch(() => undefined);
    },
    [repoPath, controller, showToast, t, feedback],
  );

  const unstagedPaths = useCallback(
    () =>
      status
        ? [...status.changedFiles.map((file) => file.path), ...status.unversionedFiles].filter(
            (path) => !isSubmodule(path),
          )
        : [],
    [status, isSubmodule],
  );

  return {
    stageFiles: useCallback((paths: string[]) => stagePaths(stagingRef.current, paths), []),
    unstageFiles: useCallback((paths: string[]) => unstagePaths(stagingRef.current, paths), []),
    stageAll: useCallback(() => stageEverything(stagingRef.current), []),
    unstageAll: useCallback(() => unstageEverything(stagingRef.current), []),
    discardFiles: useCallback((paths: string[]) => requestDiscard(paths, false), [requestDiscard]),
    discardAll: useCallback(
      (paths?: string[]) => requestDiscard(paths ?? unstagedPaths(), true),
      [requestDiscard, unstagedPaths],
    ),
    pendingDiscard,
    confirmDiscard,
    cancelDiscard: useCallback(() => setPendingDiscard(null), []),
    hunkAction,
    hunkBlocked,
    diffRevision,
    commit,
    /** "Commit and push" is offered only with a push to follow the commit. */
    canPush: inputs.push !== undefined,
    commitAction,
    selectCommitAction,
    compareWorkingTree,
    openCommitFile,
    openMergeTool: openMerge,
    acceptTheirs: useCallback((path: string) => accept("theirs", path), [accept]),
    acceptOurs: useCallback((path: string) => accept("ours", path), [accept]),
  };
}

export type WorkingCopyActions = ReturnType<typeof useWorkingCopyActions>;
