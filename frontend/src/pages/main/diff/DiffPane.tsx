import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { WorkingCopyActions } from "../actions/use-working-copy-actions";
import type { WorkspaceController } from "../model/use-workspace";
import { DiffPanel } from "./DiffPanel";
import { NoDiffToolDialog } from "./NoDiffToolDialog";

/** The right-hand pane of a workspace, fed from the controller's selection. */
export interface DiffPaneProps {
  controller: WorkspaceController;
  actions: WorkingCopyActions;
  desktop: string;
  openSettings(): void;
}

export function DiffPane({ controller, actions, desktop, openSettings }: DiffPaneProps) {
  const { t } = useTranslation("projectView");
  const { status, selection, activeTab } = controller;
  const selectedFile = selection.selectedFile;
  const submodulePath = selection.selectedSubmodule ?? selectedFile?.path ?? null;
  const submodule = status?.submodules.find((entry) => entry.path === submodulePath) ?? null;
  const submoduleSide =
    submodule && selection.selectedSubmodule === null && selectedFile
      ? selectedFile.staged
        ? "staged"
        : "unstaged"
      : null;
  // A conflicted file's diff is git's combined diff of both sides: no hunk of it applies to the index.
  const conflicted =
    selectedFile !== null && (status?.conflictedFiles ?? []).some((file) => file.path === selectedFile.path);
  const hunkAction = !selectedFile || submodule || conflicted ? null : selectedFile.staged ? "unstage" : "stage";
  const compareLabel = controller.diffTool
    ? t("labels.compareInTool", { tool: controller.diffTool })
    : t("labels.compareInDiffTool");
  const selectedCommit = activeTab === "log" ? selection.selectedCommit : null;
  // A hunk operation or a new status reply can change the shown diff; it is read again in place,
  // and stays as it is when the answer is the same.
  const diffRevision = useMemo(() => ({ hunks: actions.diffRevision, status }), [actions.diffRevision, status]);
  return (
    <>
      <DiffPanel
        mode={activeTab}
        repoPath={controller.repoPath}
        selectedFile={selectedFile}
        submodule={submodule}
        submoduleSide={submoduleSide}
        selectedCommit={selectedCommit}
        compareLabel={compareLabel}
        hunkAction={hunkAction}
        hunkBusy={actions.hunkBlocked}
        wrapDiffLines={controller.settings.wrapDiffLines}
        rowStriping={controller.settings.rowStriping}
        diffRevision={diffRevision}
        onHunk={(hunkIndex, header) => {
          if (selectedFile)
            void actions.hunkAction({ filePath: selectedFile.path, staged: selectedFile.staged, hunkIndex, header });
        }}
        onCompare={() => {
          if (selectedFile) actions.compareWorkingTree(selectedFile.path, selectedFile.staged);
        }}
        onCommitFile={(path) => {
          if (selection.selectedCommit) actions.openCommitFile(selection.selectedCommit, path);
        }}
        onSelectCommit={selection.setSelectedCommit}
      />
      {controller.noDiffToolWarning && (
        <NoDiffToolDialog
          desktop={desktop}
          onDismiss={controller.closeNoDiffToolWarning}
          onOpenSettings={openSettings}
        />
      )}
    </>
  );
}
