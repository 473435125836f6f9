import { useState } from "react";
import type { RemoteInfo } from "../../../shared/backend/types";
import type { ShowToast } from "../root/use-toast";
import type { SyncController, SyncDialogs } from "../sync/sync-controller";
import { DivergentPullDialog, PushRejectedDialog, UpstreamDialog } from "../sync/SyncDialogs";
import type { WorkspaceController } from "../model/use-workspace";
import { CreateBranchDialog } from "./CreateBranchDialog";
import { Sidebar, type SidebarHandlers } from "./Sidebar";
import { AddRemoteDialog, CreateTagDialog, EditRemoteDialog, RenameBranchDialog } from "./SidebarDialogs";
import { useSidebarActions } from "./use-sidebar";

type CreateBranchOpening = { type: "local" | "tag"; revision?: string } | null;

/** The sidebar's operations and which of its dialogs is open, kept by the workspace. */
export function useSidebarArea(controller: WorkspaceController, showToast: ShowToast) {
  const actions = useSidebarActions(controller, showToast);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [addingRemote, setAddingRemote] = useState(false);
  const [editingRemote, setEditingRemote] = useState<RemoteInfo | null>(null);
  const [creatingBranch, setCreatingBranch] = useState<CreateBranchOpening>(null);
  // The create-tag dialog: undefined while closed, null for HEAD, else the commit to tag.
  const [createTagTarget, setCreateTagTarget] = useState<string | null | undefined>(undefined);
  return {
    actions,
    renaming,
    setRenaming,
    addingRemote,
    setAddingRemote,
    editingRemote,
    setEditingRemote,
    creatingBranch,
    setCreatingBranch,
    createTagTarget,
    setCreateTagTarget,
  };
}

type SidebarAreaState = ReturnType<typeof useSidebarArea>;

interface AreaProps {
  controller: WorkspaceController;
  sync: SyncController;
  area: SidebarAreaState;
  merge?: (branch: string) => void;
  rebaseOnto?: (branch: string) => void;
}

/** The left pane's sidebar, wired to the operations. */
export function SidebarArea(props: AreaProps) {
  const { controller, sync, area } = props;
  const { actions, setRenaming, setAddingRemote, setEditingRemote, setCreatingBranch } = area;
  const { state, branches } = controller;
  const tags = state.tags.state.value ?? [];
  const remotes = state.remotes.state.value ?? [];
  const stashes = state.stashes.state.value ?? [];
  const remoteBusy =
    controller.remoteOperation !== null ||
    controller.heldOperation !== null ||
    controller.actionFlags.hunkAction ||
    controller.hookProgress !== null;

  const handlers: SidebarHandlers = {
    switchTo: (branch) => void actions.switchTo(branch),
    checkoutRemoteBranch: (branch) => void actions.checkoutRemoteBranch(branch),
    openCreateBranch: () => setCreatingBranch({ type: "local" }),
    openRename: setRenaming,
    deleteBranch: (branch) => void actions.deleteBranch(branch),
    forceDeleteBranch: (branch) => void actions.forceDeleteBranch(branch),
    deleteRemoteBranch: (branch) => void actions.deleteRemoteBranch(branch),
    pushBranch: (branch) => void sync.pushBranch(branch),
    pullBranch: (branch) => void sync.pullBranch(branch),
    openUpstream: (mode, branch) => sync.openBranchUpstream(mode, branch),
    openAddRemote: () => setAddingRemote(true),
    openEditRemote: setEditingRemote,
    fetchRemote: (remote) => void sync.fetchSingleRemote(remote),
    pruneRemote: (remote) => void actions.pruneRemote(remote),
    removeRemote: (remote) => void actions.removeRemote(remote),
    openCreateTag: () => area.setCreateTagTarget(null),
    pushTag: (tag) => void actions.pushTag(tag),
    deleteRemoteTag: (tag) => void actions.deleteRemoteTag(tag),
    createBranchFromTag: (tag) => setCreatingBranch({ type: "tag", revision: tag }),
    deleteTag: (tag) => void actions.deleteTag(tag),
    applyStash: (entry) => void actions.applyStash(entry),
    popStash: (entry) => void actions.popStash(entry),
    dropStash: (entry) => void actions.dropStash(entry),
    merge: props.merge,
    rebaseOnto: props.rebaseOnto,
  };

  return (
    <Sidebar
      repoPath={controller.repoPath ?? ""}
      currentBranch={controller.currentBranch}
      branches={branches}
      tags={tags}
      remotes={remotes}
      stashes={stashes}
      branchRemoteOperation={controller.branchRemoteOperation}
      remoteBusy={remoteBusy}
      stashBusy={controller.actionFlags.stashAction}
      handlers={handlers}
    />
  );
}

/** The dialogs of the sidebar and of the sync flows, above the whole window. */
export function WorkspaceDialogs(props: AreaProps & { syncDialogs: SyncDialogs }) {
  const { controller, sync, area, syncDialogs } = props;
  const { actions, renaming, setRenaming, addingRemote, setAddingRemote, editingRemote, setEditingRemote } = area;
  const { creatingBranch, setCreatingBranch } = area;
  const { state, branches } = controller;
  const tags = state.tags.state.value ?? [];
  const remotes = state.remotes.state.value ?? [];
  const upstream = syncDialogs.upstreamDialog;
  return (
    <>
      {renaming !== null && (
        <RenameBranchDialog
          oldName={renaming}
          localBranches={branches.filter((branch) => !branch.isRemote).map((branch) => branch.name)}
          onCancel={() => setRenaming(null)}
          onConfirm={(name) => {
            setRenaming(null);
            void actions.renameBranch(renaming, name);
          }}
        />
      )}
      {addingRemote && (
        <AddRemoteDialog
          remotes={remotes.map((remote) => remote.name)}
          onCancel={() => setAddingRemote(false)}
          onConfirm={(name, url) => {
            setAddingRemote(false);
            void actions.addRemote(name, url);
          }}
        />
      )}
      {editingRemote !== null && (
        <EditRemoteDialog
          remote={editingRemote}
          remotes={remotes.map((remote) => remote.name)}
          onCancel={() => setEditingRemote(null)}
          onConfirm={(name, url) => {
            setEditingRemote(null);
            void actions.editRemote(editingRemote.name, editingRemote.url, name, url);
          }}
        />
      )}
      {area.createTagTarget !== undefined && (
        <CreateTagDialog
          target={area.createTagTarget}
          tags={tags.map((tag) => tag.name)}
          onCancel={() => area.setCreateTagTarget(undefined)}
          onConfirm={(name, message) => {
            const target = area.createTagTarget ?? null;
            area.setCreateTagTarget(undefined);
            void actions.createTag(name, message, target);
          }}
        />
      )}
      {creatingBranch !== null && (
        <CreateBranchDialog
          branches={branches}
          tags={tags}
          currentBranch={controller.branchInfo?.name ?? null}
          initialType={creatingBranch.type}
          initialRevision={creatingBranch.revision}
          onCancel={() => setCreatingBranch(null)}
          onConfirm={(request) => {
            setCreatingBranch(null);
            void actions.createBranch(request);
          }}
        />
      )}
      {syncDialogs.divergentPullAnalysis && (
        <DivergentPullDialog
          analysis={syncDialogs.divergentPullAnalysis}
          onChoose={(strategy) => void sync.confirmDivergentPull(strategy)}
          onCancel={sync.cancelDivergentPull}
        />
      )}
      {syncDialogs.pushRejection && (
        <PushRejectedDialog
          rejection={syncDialogs.pushRejection}
          onFetch={() => void sync.pushRejectedFetch()}
          onIntegrate={() => void sync.pushRejectedIntegrate()}
          onPublish={sync.pushRejectedPublish}
          onRepairUpstream={sync.pushRejectedRepairUpstream}
          onCancel={sync.cancelPushRejection}
        />
      )}
      {upstream && upstream.repoPath === controller.repoPath && (
        <UpstreamDialog
          key={`${upstream.repoPath}|${upstream.branch.name}|${upstream.mode}`}
          mode={upstream.mode}
          branch={upstream.branch}
          remotes={remotes}
          branches={branches}
          onConfirm={(remote, remoteBranch) => void sync.confirmUpstream(remote, remoteBranch)}
          onCancel={sync.cancelUpstream}
        />
      )}
    </>
  );
}
