import type { ReactNode } from "react";
import { ConfirmRevertDialog } from "../actions/ConfirmRevertDialog";
import type { WorkingCopyActions } from "../actions/use-working-copy-actions";
import { CommitBox } from "../commit-box/CommitBox";
import { HookProgressBanner } from "../commit-box/HookProgressBanner";
import { HookRejectionDialog } from "../commit-box/HookRejectionDialog";
import { SequencerBanner } from "../commit-box/SequencerBanner";
import type { WorkspaceController } from "../model/use-workspace";
import { CentreTabs } from "./CentreTabs";
import { ChangesView } from "./ChangesView";
import { StaleLockBanner } from "./StaleLockBanner";
import { Region } from "../root/Region";
import type { SequencerActions } from "../actions/sequencer-actions";
import type { useSubmodules } from "../actions/use-submodules";
import type { AiConflicts } from "../ai-conflicts/use-ai-conflicts";

export interface CentrePaneProps {
  controller: WorkspaceController;
  actions: WorkingCopyActions;
  history?: SequencerActions;
  submodules?: ReturnType<typeof useSubmodules>;
  /** The Log tab's content; it stays mounted while hidden. */
  logView?: ReactNode;
  logToolbar?: ReactNode;
  /** Whether AI is on and usable, and how to configure it. */
  ai?: { enabled: boolean; configured: boolean; configure: () => void };
  aiConflicts?: AiConflicts & { onConfigure(): void };
}

/** The centre pane of a workspace: banners, the two tabs, the Changes tab and its dialogs. */
export function CentrePane(props: CentrePaneProps) {
  const { controller, actions, history, submodules, logView, logToolbar, ai, aiConflicts } = props;
  const aiResolving = aiConflicts?.state.resolvingPath ?? null;
  const { status, selection, heldOperation } = controller;
  const headMessage = controller.commitMarkers.localHeadMessage ?? "";
  const committing = heldOperation?.kind === "commit" || heldOperation?.kind === "commitAndPush";
  const busy =
    (heldOperation !== null && !committing) ||
    controller.remoteOperation !== null ||
    controller.branchRemoteOperation !== null;
  const stagedCount = status?.stagedFiles.length ?? 0;
  const commitAndPushOffered = actions.canPush && controller.branchInfo?.upstreamStatus === "tracked";

  return (
    <div className="centre">
      <StaleLockBanner repoPath={controller.repoPath} status={status} refresh={controller.refreshAll} />
      {controller.hookProgress && (
        <HookProgressBanner progress={controller.hookProgress} onDismiss={() => controller.decideHook(false)} />
      )}
      {status && (
        <SequencerBanner
          status={status}
          stagedCount={stagedCount}
          committing={committing}
          interactionLocked={aiResolving !== null}
          running={{
            rebase: controller.actionFlags.rebaseAction,
            cherryPick: controller.actionFlags.cherryPickAction,
            revert: controller.actionFlags.revertAction,
          }}
          selectedAction={actions.commitAction}
          onCommit={(message, amend, action) => actions.commit({ message, amend, action })}
          onMergeAbort={history && (() => void history.abortMerge())}
          onRebaseContinue={history && (() => void history.continueRebase())}
          onRebaseAbort={history && (() => void history.abortRebase())}
          onCherryPickContinue={history && (() => void history.continueCherryPick())}
          onCherryPickAbort={history && (() => void history.abortCherryPick())}
          onRevertContinue={history && (() => void history.continueRevert())}
          onRevertAbort={history && (() => void history.abortRevert())}
        />
      )}
      <CentreTabs
        active={controller.activeTab}
        status={status}
        onTabChange={controller.setActiveTab}
        logToolbar={logToolbar}
      />
      <div className="centre__content centre__content--changes" hidden={controller.activeTab !== "changes"}>
        <Region name="changes" onReload={controller.refreshAll}>
          <ChangesView
            repoPath={controller.repoPath}
            status={status}
            selectedFile={selection.selectedFile}
            checkedStaged={selection.checkedStaged}
            checkedUnstaged={selection.checkedUnstaged}
            operation={heldOperation}
            submoduleBusy={heldOperation?.kind === "submodule" || (submodules?.state.busy ?? false)}
            aiResolving={aiResolving}
            conflictAi={aiConflicts}
            rowStriping={controller.settings.rowStriping}
            hookProgressShown={controller.hookProgress !== null}
            hookRejectionShown={controller.hookRejection !== null}
            onFileSelect={(path, staged) => {
              selection.setSelectedSubmodule(null);
              selection.setSelectedFile({ path, staged });
            }}
            onExternalDiff={actions.compareWorkingTree}
            onStageFile={(path) => void actions.stageFiles([path])}
            onUnstageFile={(path) => void actions.unstageFiles([path])}
            onStageFiles={(paths) => void actions.stageFiles(paths)}
            onUnstageFiles={(paths) => void actions.unstageFiles(paths)}
            onDiscardFile={(path) => actions.discardFiles([path])}
            onDiscardFiles={actions.discardFiles}
            onDiscardAll={actions.discardAll}
            onStageAll={() => void actions.stageAll()}
            onUnstageAll={() => void actions.unstageAll()}
            onSelectedStagedChange={selection.setCheckedStaged}
            onSelectedUnstagedChange={selection.setCheckedUnstaged}
            selectedSubmodule={selection.selectedSubmodule}
            submoduleFeedback={submodules?.state.states}
            recursiveSubmodules={submodules?.state.recursive}
            onRecursiveSubmodulesChange={submodules?.submodules.setRecursive}
            conflictHandlers={{
              onOpenMergeTool: actions.openMergeTool,
              onConflictAcceptOurs: (path) => void actions.acceptOurs(path),
              onConflictAcceptTheirs: (path) => void actions.acceptTheirs(path),
            }}
            submoduleHandlers={
              submodules && {
                onSubmoduleSelect: (path) => {
                  selection.setSelectedFile(null);
                  selection.setSelectedSubmodule(path);
                },
                onSubmoduleInit: (path) => void submodules.submodules.perform(path, "initialise"),
                onSubmoduleUpdate: (path) => void submodules.submodules.perform(path, "checkout"),
                onSubmoduleSync: (path) => void submodules.submodules.perform(path, "sync"),
                onSubmoduleFetch: (path) => void submodules.submodules.perform(path, "fetch"),
                onSubmodulePull: (path) => void submodules.submodules.perform(path, "pull"),
                onSubmoduleOpen: (path) => void submodules.submodules.open(path),
                onSubmodulePrepareRemote: (path) => void submodules.submodules.prepare(path),
                onDismissSubmoduleFeedback: submodules.submodules.dismiss,
              }
            }
          >
            <CommitBox
              repoPath={controller.repoPath}
              stagedCount={stagedCount}
              selectedAction={actions.commitAction}
              recommendedLength={controller.settings.commitMessageRecommendedLength}
              commitAndPushOffered={commitAndPushOffered}
              onCommit={(message, amend, action) => actions.commit({ message, amend, action })}
              onSelectAction={(action) => void actions.selectCommitAction(action)}
              committing={committing}
              busy={busy}
              headMessage={headMessage}
              mergeMessage={status?.mergeMessage ?? null}
              mergeInProgress={status?.mergeInProgress ?? false}
              rebaseInProgress={status?.rebaseInProgress ?? false}
              conflictCount={status?.conflictedFiles.length ?? 0}
              cherryPickInProgress={status?.cherryPickInProgress ?? false}
              revertInProgress={status?.revertInProgress ?? false}
              aiEnabled={ai?.enabled ?? false}
              aiConfigured={ai?.configured ?? false}
              onConfigureAi={ai?.configure}
            />
          </ChangesView>
        </Region>
      </div>
      {logView !== undefined && (
        <div className="centre__content" hidden={controller.activeTab !== "log"}>
          {logView}
        </div>
      )}
      {controller.hookRejection && (
        <HookRejectionDialog
          rejection={controller.hookRejection}
          expanded={controller.hookProgress?.expanded ?? true}
          onClose={() => controller.decideHook(false)}
          onBypass={() => controller.decideHook(true)}
        />
      )}
      {actions.pendingDiscard && (
        <ConfirmRevertDialog
          paths={actions.pendingDiscard.paths}
          onConfirm={actions.confirmDiscard}
          onCancel={actions.cancelDiscard}
        />
      )}
    </div>
  );
}
