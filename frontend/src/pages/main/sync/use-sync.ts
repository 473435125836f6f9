import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  analyzePull,
  autoFetchRemote,
  fetchRemote,
  pullBranch,
  pullWithStrategy,
  pushChanges,
  setBranchUpstream,
} from "../../../shared/backend/sync";
import type { ShowToast } from "../root/use-toast";
import type { WorkspaceController } from "../model/use-workspace";
import { createSyncController, type SyncDialogs } from "./sync-controller";

const noDialogs: SyncDialogs = { divergentPullAnalysis: null, pushRejection: null, upstreamDialog: null };

/** The workspace's sync controller: fetch, pull, push and upstreams, with their dialogs. */
export function useSync(controller: WorkspaceController, showToast: ShowToast, recordFetchAttempt: () => void) {
  const { t } = useTranslation();
  const [dialogs, setDialogsState] = useState<SyncDialogs>(noDialogs);
  // The controller reads the newest values through this reference: it is made once per workspace.
  const live = useRef({ controller, showToast, recordFetchAttempt, t, dialogs });
  live.current = { controller, showToast, recordFetchAttempt, t, dialogs: live.current.dialogs };

  const sync = useMemo(() => {
    const now = () => live.current.controller;
    return createSyncController({
      t: (key, options) => live.current.t(key, options),
      showToast: (message, type, options) => live.current.showToast(message, type, options),
      log: (level, message, backend, details) => {
        const { appendLog } = now();
        appendLog(level, message, backend, details);
      },
      repoPath: () => now().repoPath,
      isMutationBlocked: () => now().lock.current()?.kind === "submodule",
      isBranchMutationBlocked: () => {
        const activity = now().activityStore.get();
        return (
          activity.heldOperation !== null ||
          activity.actionFlags.hunkAction ||
          activity.hookProgress !== null ||
          activity.actionFlags.rebaseAction ||
          activity.actionFlags.cherryPickAction ||
          activity.actionFlags.revertAction
        );
      },
      currentBranch: () => now().branchInfo,
      remoteNames: () => (now().state.remotes.state.value ?? []).map((remote) => remote.name),
      pushAction: () => now().pushAction,
      pushTooltip: () => now().pushTooltip,
      forceWithLeasePending: () => now().forceWithLeasePending,
      pushFollowTags: () => now().settings.pushFollowTags,
      remoteOperation: () => now().activityStore.get().remoteOperation,
      setRemoteOperation: (operation) => now().setRemoteOperation(operation),
      branchRemoteOperation: () => now().activityStore.get().branchRemoteOperation,
      setBranchRemoteOperation: (operation) => now().setBranchRemoteOperation(operation),
      dialogs: () => live.current.dialogs,
      setDialogs: (change) => {
        live.current.dialogs = { ...live.current.dialogs, ...change };
        setDialogsState(live.current.dialogs);
      },
      refreshAll: () => now().refreshAll(),
      onForcePushComplete: () => now().setForceWithLeaseBranch(null),
      onFetchAttemptComplete: () => live.current.recordFetchAttempt(),
      fetchRemote,
      autoFetchRemote,
      analyzePull,
      pullBranch,
      setBranchUpstream,
      pushChanges: (request) =>
        now().runWithHooks("push", (channel, skipHooks) => pushChanges(request, channel, skipHooks)),
      pullWithStrategy: (repoPath, strategy) =>
        now().runWithHooks("pull", (channel, skipHooks) => pullWithStrategy(repoPath, strategy, channel, skipHooks)),
      now: Date.now,
      setTimer: (run, ms) => {
        const timer = setTimeout(run, ms);
        return () => clearTimeout(timer);
      },
    });
  }, []);

  return { sync, dialogs };
}
