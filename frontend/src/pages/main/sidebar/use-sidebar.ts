import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import {
  addRemote,
  createBranch,
  createTag,
  deleteBranch,
  deleteRemoteBranch,
  deleteRemoteTag,
  deleteTag,
  pruneRemote,
  pushTag,
  removeRemote,
  renameBranch,
  renameRemote,
  setRemoteUrl,
  switchBranch,
} from "../../../shared/backend/branches";
import { stash, stashApply, stashDrop, stashPop } from "../../../shared/backend/stash";
import { confirm } from "../../../shared/dialogs";
import { Channel } from "../../../shell";
import type { CommitProgressEvent } from "../../../shared/backend/types";
import type { ShowToast } from "../root/use-toast";
import type { WorkspaceController } from "../model/use-workspace";
import { createSidebarActions, type SidebarCommands } from "./sidebar-actions";

/** The sidebar's operations for the workspace, made once and reading its newest state. */
export function useSidebarActions(controller: WorkspaceController, showToast: ShowToast) {
  const { t } = useTranslation();
  const live = useRef({ controller, showToast, t });
  live.current = { controller, showToast, t };

  return useMemo(() => {
    const now = () => live.current.controller;
    // The hook loop hands a channel to each attempt; the commands that take one get it here.
    let progress: Channel<CommitProgressEvent> | null = null;
    const channel = () => progress ?? new Channel<CommitProgressEvent>();
    const commands: SidebarCommands = {
      switchBranch: (repoPath, branchName) => switchBranch(repoPath, branchName, channel()),
      createBranch: (request) => createBranch(request, channel()),
      renameBranch,
      deleteBranch,
      deleteRemoteBranch: (repoPath, remote, branch, skipHooks) =>
        deleteRemoteBranch(repoPath, remote, branch, channel(), skipHooks),
      addRemote: (repoPath, name, url) => addRemote({ repoPath, name, url }),
      renameRemote,
      setRemoteUrl,
      removeRemote,
      pruneRemote,
      createTag: (repoPath, tagName, message, target) =>
        createTag({ repoPath, tagName, ...(message ? { message } : {}), ...(target ? { target } : {}) }),
      deleteTag,
      pushTag: (repoPath, remote, tagName, skipHooks) => pushTag(repoPath, remote, tagName, channel(), skipHooks),
      deleteRemoteTag: (repoPath, remote, tagName, skipHooks) =>
        deleteRemoteTag(repoPath, remote, tagName, channel(), skipHooks),
      stash,
      stashApply,
      stashPop,
      stashDrop,
    };
    return createSidebarActions({
      t: (key, options) => live.current.t(key, options),
      showToast: (message, type) => live.current.showToast(message, type),
      log: (level, message, backend, details) => now().appendLog(level, message, backend, details),
      repoPath: () => now().repoPath,
      status: () => now().status,
      hasLocalChanges: () => now().hasLocalChanges,
      branches: () => now().branches,
      remotes: () => now().state.remotes.state.value ?? [],
      guardBlocks: () => now().submoduleGuardBlocks(),
      stashBusy: () => now().activityStore.get().actionFlags.stashAction,
      setStashBusy: (on) => now().setActionFlag("stashAction", on),
      confirm,
      runCheckout: (start) =>
        now().runCheckout((attemptChannel) => {
          progress = attemptChannel;
          return start().finally(() => (progress = null));
        }),
      runWithHooks: (operation, start) =>
        now().runWithHooks(operation, (attemptChannel, skipHooks) => {
          progress = attemptChannel;
          return start(skipHooks).finally(() => (progress = null));
        }),
      refreshAll: () => now().refreshAll(),
      refreshStatus: () => now().refreshStatus(),
      refreshStashes: () => now().state.stashes.loader?.load() ?? Promise.resolve(),
      showChanges: () => now().setActiveTab("changes"),
      commands,
    });
  }, []);
}
