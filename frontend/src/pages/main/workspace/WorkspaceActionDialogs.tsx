import { stash } from "../../../shared/backend/stash";
import { appendResultLog, backendLabel } from "../../../shared/result-log";
import { MergeDialog } from "../actions/MergeDialog";
import type { HistoryActions } from "../actions/use-history-actions";
import type { useSubmodules } from "../actions/use-submodules";
import type { ShowToast } from "../root/use-toast";
import { SubmoduleUpdateDialog } from "../changes/SubmoduleUpdateDialog";
import { stashSelection } from "../stash/stash-handler";
import { StashDialog } from "../stash/StashDialog";
import { useTranslation } from "react-i18next";
import type { WorkspaceController } from "../model/use-workspace";

/** The dialogs of the history, stash and submodule actions, above the whole window. */
export function WorkspaceActionDialogs(props: {
  controller: WorkspaceController;
  history: HistoryActions;
  submodules: ReturnType<typeof useSubmodules>;
  stashOpen: boolean;
  closeStash(): void;
  showToast: ShowToast;
}) {
  const { t } = useTranslation();
  const { controller, history, submodules, showToast } = props;
  const status = controller.status;
  const { preview, busy, recursive, states } = submodules.state;
  return (
    <>
      {history.mergeSource !== null && (
        <MergeDialog
          source={history.mergeSource}
          target={controller.currentBranch}
          onConfirm={history.confirmMerge}
          onCancel={history.closeMergeDialog}
        />
      )}
      {props.stashOpen && status && controller.repoPath && (
        <StashDialog
          repoPath={controller.repoPath}
          stagedFiles={status.stagedFiles}
          changedFiles={status.changedFiles}
          unversionedFiles={status.unversionedFiles}
          locked={controller.heldOperation !== null}
          onClose={props.closeStash}
          onStash={async (message, includeUntracked, paths) => {
            const outcome = await stashSelection(
              {
                t: (key, options) => t(key, options),
                showToast,
                log: (level, text, backend, details) =>
                  appendResultLog(level, text, backendLabel(backend), controller.repoPath, details ?? null),
                repoPath: () => controller.repoPath,
                guardBlocks: controller.submoduleGuardBlocks,
                stash,
                refresh: () => Promise.all([controller.refreshStatus(), controller.state.stashes.loader?.load()]),
              },
              message,
              includeUntracked,
              paths,
            );
            if (outcome.closed) props.closeStash();
            return outcome;
          }}
        />
      )}
      {preview && preview.repoPath === controller.repoPath && (
        <SubmoduleUpdateDialog
          preview={preview}
          busy={busy}
          recursive={recursive}
          feedback={states.get(preview.path)}
          onRecursiveChange={submodules.submodules.setRecursive}
          onApply={(path, nested) => void submodules.submodules.apply(path, nested)}
          onClose={submodules.submodules.closePreview}
        />
      )}
    </>
  );
}
