import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CommitHistoryItem, RepoOpenLocationKind } from "../../../shared/backend/types";
import { collapsedSidebarExtra } from "../root/pane-layout";
import type { DesktopEnvironment } from "../root/platform";
import type { usePaneLayout } from "../root/use-pane-layout";
import type { ShowToast } from "../root/use-toast";
import { icons } from "../titlebar/icons";
import { TitleBar } from "../titlebar/TitleBar";
import { useWorkingCopyActions } from "../actions/use-working-copy-actions";
import { CentrePane } from "../changes/CentrePane";
import { DiffPane } from "../diff/DiffPane";
import { CentrePlaceholder } from "./CentrePlaceholder";
import { changedPathCount } from "../model/derived";
import { EmptyState, type RecentEntry } from "./EmptyState";
import { Region } from "../root/Region";
import { RepositoryUnavailable } from "./RepositoryUnavailable";
import { useRepositoryUnavailable } from "../model/use-repository-unavailable";
import { SizedPane } from "./SizedPane";
import { useIdentity } from "../model/use-identity";
import { IdentityPanel } from "../identity/IdentityPanel";
import { useShortcuts } from "../model/use-shortcuts";
import { useWorkspace } from "../model/use-workspace";
import { SidebarArea, WorkspaceDialogs, useSidebarArea } from "../sidebar/SidebarArea";
import { LogToolbar } from "../log/LogToolbar";
import { LogView } from "../log/LogView";
import { useCommitSearch } from "../log/use-commit-search";
import { useSync } from "../sync/use-sync";
import { useHistoryActions } from "../actions/use-history-actions";
import { useSubmodules } from "../actions/use-submodules";
import { WorkspaceActionDialogs } from "./WorkspaceActionDialogs";
import { useAiConflicts } from "../ai-conflicts/use-ai-conflicts";
import { AiConflictReviewDialog } from "../ai-conflicts/AiConflictReviewDialog";
import { AiWritingTools } from "../ai/AiWritingTools";

export interface RootActions {
  open: (path: string) => void;
  /** Opens a repository and hands a failure back instead of reporting it. */
  openReportingFailure?: (path: string) => Promise<void>;
  removeRecent: (path: string) => void;
  openLocation: (kind: RepoOpenLocationKind) => void;
  openExisting: () => void;
  clone: () => void;
  initialise: () => void;
  about: () => void;
  settings: () => void;
}

export interface WorkspaceProps {
  repoPath: string | null;
  displayName: string | null;
  lastFetchAttempt: number | undefined;
  recordFetchAttempt: (path: string) => void;
  desktop: DesktopEnvironment;
  showToast: ShowToast;
  recent: readonly RecentEntry[];
  identityPanelOpen: boolean;
  toggleIdentityPanel: () => void;
  closeIdentityPanel: () => void;
  actions: RootActions;
  panes: ReturnType<typeof usePaneLayout>;
  confirmRevert: boolean;
  setConfirmRevert: (value: boolean) => void;
  /** Receives the element below the diff pane where the toast shows. */
  toastSlotRef?: (element: HTMLDivElement | null) => void;
}

const noSearchResults: readonly CommitHistoryItem[] = [];

/** The window's frame for one repository (or none): title bar, panes and the empty state. */
export function Workspace(props: WorkspaceProps) {
  const { t } = useTranslation("projectView");
  const { t: tGit } = useTranslation("git");
  const { repoPath, panes, actions } = props;
  // The schedule is made before the sync controller that it runs.
  const autoFetchRef = useRef<() => Promise<unknown>>(() => Promise.resolve());
  const controller = useWorkspace({
    repoPath,
    lastFetchAttempt: props.lastFetchAttempt,
    showToast: props.showToast,
    autoFetch: () => autoFetchRef.current(),
  });
  const { sync, dialogs: syncDialogs } = useSync(controller, props.showToast, () => {
    if (repoPath) props.recordFetchAttempt(repoPath);
  });
  autoFetchRef.current = sync.autoFetch;
  const sidebarArea = useSidebarArea(controller, props.showToast);
  const commitSearch = useCommitSearch(
    repoPath,
    controller.searchQuery,
    controller.historyScope,
    controller.showCommitGraph,
    controller.searchKey,
  );
  useEffect(() => {
    controller.searchRefresh.current = () => commitSearch.search.refresh();
  }, [controller.searchRefresh, commitSearch.search]);
  // The Log shows the matches in force while a search is active, and nothing until they come.
  const searchResults = commitSearch.active
    ? commitSearch.current
      ? commitSearch.state.commits
      : noSearchResults
    : null;
  const { showSearchResults } = controller.selection;
  useEffect(() => showSearchResults(searchResults), [showSearchResults, searchResults]);
  const history = useHistoryActions(controller, props.showToast);
  const submodules = useSubmodules(controller, props.showToast, (path) =>
    actions.openReportingFailure ? actions.openReportingFailure(path) : Promise.resolve(actions.open(path)),
  );
  const aiConflicts = useAiConflicts(repoPath, controller.settingsRevision, props.showToast, () =>
    controller.refreshStatus(),
  );
  const [stashOpen, setStashOpen] = useState(false);
  // The conflict controller already reads the AI configuration on the same changes; its flags
  // serve the menu and the writing tools too.
  const aiFlags = { enabled: aiConflicts.state.enabled, configured: aiConflicts.state.configured };
  const [writingToolsOpen, setWritingToolsOpen] = useState(false);
  useEffect(() => setWritingToolsOpen(false), [repoPath]);
  const workingCopy = useWorkingCopyActions({
    controller,
    routeSubmodule: submodules.routeSubmodule,
    push: () => sync.push(),
    hooks: controller.hookChannel,
    showToast: props.showToast,
    confirmRevert: props.confirmRevert,
    setConfirmRevert: props.setConfirmRevert,
  });
  const searchRef = useRef<HTMLInputElement>(null);
  // The selected file, and whether it is selected among the unstaged (changed or untracked) files.
  const selectedFileSide = () => {
    const file = controller.selection.selectedFile;
    const status = controller.status;
    if (!file || !status) return null;
    const unstaged =
      status.changedFiles.some((entry) => entry.path === file.path) || status.unversionedFiles.includes(file.path);
    return { path: file.path, unstaged };
  };
  const identity = useIdentity(repoPath, controller.settingsRevision);
  // A region drawn again reads the repository afresh: what it failed on may have changed.
  const reloadData = () => (repoPath ? controller.refreshAll() : undefined);
  const unavailable = useRepositoryUnavailable(repoPath, controller.state.status.state.error);
  // The last rows read no longer say what is there; they stay mounted (a draft in the commit box
  // is kept) but out of sight until a read succeeds.
  const rowsOutOfDate = unavailable !== null && controller.status !== null;

  useShortcuts({
    stageAll: () => void workingCopy.stageAll(),
    settings: actions.settings,
    searchCommits: () => {
      if (!repoPath) return;
      controller.setActiveTab("log");
      searchRef.current?.focus();
      searchRef.current?.select();
    },
    refresh: () => {
      if (repoPath) void controller.refreshAll();
    },
    fetch: () => void sync.fetch(),
    pull: () => void sync.pull(),
    push: () => void sync.push(),
    stageSelected: () => {
      const selected = selectedFileSide();
      if (selected?.unstaged) void workingCopy.stageFiles([selected.path]);
    },
    unstageSelected: () => {
      const selected = selectedFileSide();
      if (selected && !selected.unstaged) void workingCopy.unstageFiles([selected.path]);
    },
  });

  const pushLabel =
    controller.pushAction === "publish"
      ? tGit("remoteAction.publish")
      : controller.pushAction === "repair-upstream"
        ? tGit("remoteAction.repairUpstream")
        : tGit("remoteAction.push");
  const pushTooltip = controller.pushTooltip;
  const mutationBusy = controller.heldOperation?.kind === "submodule";

  const titleBar = (
    <TitleBar
      desktop={props.desktop}
      repoPath={repoPath}
      displayName={props.displayName}
      currentBranch={controller.currentBranch}
      branchInfo={controller.branchInfo}
      identityName={identity.name}
      avatarUrl={identity.avatarUrl}
      recent={props.recent.map((entry) => entry.path)}
      searchQuery={controller.searchQuery}
      setSearchQuery={controller.setSearchQuery}
      searchRef={searchRef}
      pushLabel={pushLabel}
      pushDisabled={controller.pushAction === "detached"}
      pushTooltip={pushTooltip}
      pushWithLeaseOffered={controller.pushAction === "push" && controller.branchInfo?.upstreamStatus === "tracked"}
      anyChecked={controller.selection.anyChecked}
      remoteOperation={controller.remoteOperation}
      mutationBusy={mutationBusy}
      identityPanelOpen={props.identityPanelOpen}
      toggleIdentityPanel={props.toggleIdentityPanel}
      sync={{
        fetch: () => void sync.fetch(),
        pull: () => void sync.pull(),
        push: () => void sync.push(),
        pushWithLease: () => void sync.push("force-with-lease"),
        stash: () => {
          if (controller.submoduleGuardBlocks()) return;
          if (!controller.hasLocalChanges) props.showToast(t("toast.noLocalChangesToStash"), "info");
          else setStashOpen(true);
        },
      }}
      more={{
        importPatch: () => void history.actions.importPatch(),
        exportPatch: (scope) => void history.actions.exportPatch(scope),
        resetHead: (mode) => void history.actions.resetHead(mode),
        ai: aiFlags.enabled
          ? {
              configured: aiFlags.configured,
              writingTools: () => setWritingToolsOpen(true),
              configure: actions.settings,
            }
          : undefined,
      }}
      repository={{
        initialise: actions.initialise,
        clone: actions.clone,
        openExisting: actions.openExisting,
        open: actions.open,
        removeRecent: actions.removeRecent,
        openLocation: actions.openLocation,
        about: actions.about,
        settings: actions.settings,
      }}
    />
  );

  const identityPanel = props.identityPanelOpen && (
    <IdentityPanel repoPath={repoPath} identity={identity} onClose={props.closeIdentityPanel} />
  );

  if (!repoPath) {
    return (
      <div className="app__frame">
        {titleBar}
        {identityPanel}
        <div className="app__body" ref={panes.bodyRef}>
          <EmptyState
            recent={props.recent}
            clone={actions.clone}
            initialise={actions.initialise}
            openExisting={actions.openExisting}
            open={actions.open}
            removeRecent={actions.removeRecent}
          />
        </div>
      </div>
    );
  }

  const { widths, collapsed, dragging } = panes;
  const rightWidth = widths.right + (collapsed ? collapsedSidebarExtra(widths.left) : 0);
  return (
    <div className="app__frame">
      {titleBar}
      {identityPanel}
      <div className="app__body" ref={panes.bodyRef}>
        {collapsed ? (
          <button
            type="button"
            className="app__left-divider app__left-divider--collapsed"
            aria-label={t("labels.showSidebar")}
            title={t("labels.showSidebar")}
            onClick={() => panes.setCollapsed(false)}
          >
            <span className="app__pane-toggle-glyph" aria-hidden="true">
              {icons.chevronRight}
            </span>
          </button>
        ) : (
          <>
            <SizedPane className="app__pane app__pane--left" width={widths.left}>
              <div className="app__pane--left-content" inert={mutationBusy}>
                <Region name="sidebar" onReload={reloadData}>
                  <SidebarArea
                    controller={controller}
                    sync={sync}
                    area={sidebarArea}
                    merge={history.actions.mergeBranch}
                    rebaseOnto={(branch) => void history.actions.rebaseOnto(branch)}
                  />
                </Region>
              </div>
            </SizedPane>
            <div className={`app__left-divider${dragging === "left" ? " app__left-divider--active" : ""}`}>
              <div
                className="app__splitter"
                role="separator"
                aria-orientation="vertical"
                aria-label={t("labels.resizeLeftPanel")}
                onMouseDown={(event) => {
                  event.preventDefault();
                  panes.setDragging("left");
                }}
              />
              <button
                type="button"
                className="app__left-pane-toggle"
                aria-label={t("labels.hideSidebar")}
                title={t("labels.hideSidebar")}
                onClick={() => {
                  panes.setDragging(null);
                  panes.setCollapsed(true);
                }}
              >
                <span className="app__pane-toggle-glyph" aria-hidden="true">
                  {icons.chevronLeft}
                </span>
              </button>
            </div>
          </>
        )}
        {/* The centre's views come with their own issues; the pane carries the status's file count
            so that what watches the workspace does not depend on which view fills it. */}
        <main
          className="app__pane app__pane--centre"
          data-file-count={controller.status ? changedPathCount(controller.status) : undefined}
        >
          {rowsOutOfDate && repoPath && unavailable && (
            <RepositoryUnavailable repoPath={repoPath} unavailable={unavailable} retry={controller.refreshAll} />
          )}
          <div className="app__centre-rows" hidden={rowsOutOfDate}>
            <Region name="changes" onReload={reloadData}>
              {controller.status ? (
                <CentrePane
                  controller={controller}
                  actions={workingCopy}
                  history={history.actions}
                  submodules={submodules}
                  aiConflicts={{ ...aiConflicts, onConfigure: actions.settings }}
                  ai={{ ...aiFlags, configure: actions.settings }}
                  logView={
                    <Region name="log" onReload={reloadData}>
                      <LogView
                        repoPath={controller.repoPath}
                        active={controller.activeTab === "log"}
                        history={controller.state.history.state}
                        scope={controller.historyScope}
                        markers={controller.commitMarkers}
                        status={controller.status}
                        selectedCommit={controller.selection.selectedCommit}
                        rowStriping={controller.settings.rowStriping}
                        showGraph={controller.showCommitGraph}
                        search={commitSearch}
                        onSelectCommit={controller.selection.setSelectedCommit}
                        onLoadMore={() => void controller.state.history.source.loadMore()}
                        onCreateTagAtCommit={sidebarArea.setCreateTagTarget}
                        onExportCommitPatch={history.actions.exportCommits}
                        onCherryPickAtCommit={history.actions.cherryPick}
                        onRevertAtCommit={history.actions.revert}
                        onResetToCommit={history.actions.resetToCommit}
                      />
                    </Region>
                  }
                  logToolbar={
                    <LogToolbar
                      scope={controller.historyScope}
                      showGraph={controller.showCommitGraph}
                      searchActive={commitSearch.active}
                      onScopeChange={controller.setHistoryScope}
                      onShowGraphChange={controller.setShowCommitGraph}
                    />
                  }
                />
              ) : (
                <CentrePlaceholder status={controller.status} error={controller.state.status.state.error} />
              )}
            </Region>
          </div>
        </main>
        <div
          className={`app__splitter${dragging === "right" ? " app__splitter--active" : ""}`}
          role="separator"
          aria-orientation="vertical"
          aria-label={t("labels.resizeRightPanel")}
          onMouseDown={(event) => {
            event.preventDefault();
            panes.setDragging("right");
          }}
        />
        <SizedPane className="app__pane app__pane--right" width={rightWidth}>
          <div className="app__pane-right-content">
            <Region name="diff" onReload={reloadData}>
              <DiffPane
                controller={controller}
                actions={workingCopy}
                desktop={props.desktop}
                openSettings={actions.settings}
              />
            </Region>
          </div>
          <div className="app__toast-slot" ref={props.toastSlotRef} />
        </SizedPane>
      </div>
      <Region name="dialog">
        <WorkspaceDialogs controller={controller} sync={sync} area={sidebarArea} syncDialogs={syncDialogs} />
      </Region>
      <Region name="dialog">
        <WorkspaceActionDialogs
          controller={controller}
          history={history}
          submodules={submodules}
          stashOpen={stashOpen}
          closeStash={() => setStashOpen(false)}
          showToast={props.showToast}
        />
      </Region>
      <Region name="dialog">
        {aiConflicts.state.enabled && aiConflicts.state.reviewItems.length > 0 && (
          <AiConflictReviewDialog
            items={aiConflicts.state.reviewItems}
            operation={aiConflicts.state.reviewOperation}
            onApply={aiConflicts.controller.apply}
            onRegenerate={aiConflicts.controller.regenerate}
            onRetry={aiConflicts.controller.retryFile}
            onUndo={aiConflicts.controller.undo}
            onUndoBatch={aiConflicts.controller.undoBatch}
            onClose={aiConflicts.controller.closeReview}
          />
        )}
        {aiFlags.enabled && writingToolsOpen && (
          <AiWritingTools repoPath={repoPath} onClose={() => setWritingToolsOpen(false)} />
        )}
      </Region>
    </div>
  );
}
