import type {
  ExportCommitPatchRequest,
  ExportPatchRequest,
  ExportPatchScope,
  ImportPatchRequest,
  OperationResult,
} from "../../../shared/backend/types";
import type { FileDialogOptions } from "../../../shared/backend/desktop";
import type { ConfirmOptions } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import type { ActionFeedback } from "./feedback";
import { fileName } from "./feedback";
import { hasCode } from "./start-checks";

export interface PatchCommands {
  checkPatchFile(request: ImportPatchRequest): Promise<OperationResult>;
  importPatchFile(request: ImportPatchRequest): Promise<OperationResult>;
  exportPatchFile(request: ExportPatchRequest): Promise<OperationResult>;
  exportCommitPatchFile(request: ExportCommitPatchRequest): Promise<OperationResult>;
}

export interface PatchDeps extends ActionFeedback {
  repoPath(): string | null;
  guardBlocks(): boolean;
  /** The checked paths of the Changes tab, staged ones first. */
  checkedFiles(): { path: string; staged: boolean }[];
  confirm(message: string, options: ConfirmOptions): Promise<boolean>;
  openFile(options: FileDialogOptions): Promise<string | string[] | null>;
  saveFile(options: Omit<FileDialogOptions, "directory" | "multiple">): Promise<string | null>;
  refreshAll(): Promise<unknown>;
  showChanges(): void;
  commands: PatchCommands;
}

const IMPORT_CODES = [
  "PELMOR_PATCH_IMPORT_APPLIED",
  "PELMOR_PATCH_IMPORT_CONFLICTS",
  "PELMOR_ERROR_PATCH_IMPORT_THREE_WAY_BLOCKED",
];
const EXPORT_CODES = [
  "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_EMPTY",
  "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID",
  "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID_CHARACTER",
];
const NO_CHANGES_CODES = ["PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES", "PELMOR_ERROR_PATCH_EXPORT_NO_COMMITS_SELECTED"];

/** An import's text with its code replaced by the code's own words; other texts as they come. */
export function importText(text: string, t: ActionFeedback["t"]): string {
  const code = IMPORT_CODES.find((candidate) => hasCode(text, candidate));
  return code ? t(`projectView:patch.import.${code}`) : text;
}

/** An export failure's words: the commit-hash codes have their own, each matched whole. */
export function exportText(text: string, t: ActionFeedback["t"]): string {
  const code = EXPORT_CODES.find((candidate) => hasCode(text, candidate));
  return code ? t(`projectView:patch.errors.${code}`) : text;
}

const ignore = (promise: Promise<unknown>) =>
  promise.then(
    () => undefined,
    () => undefined,
  );

export function createPatchActions(deps: PatchDeps) {
  const { t } = deps;
  const filters = (extensions: string[]) => [{ name: t("projectView:patch.patchFilesFilter"), extensions }];

  function guarded(): string | null {
    const repoPath = deps.repoPath();
    return repoPath && !deps.guardBlocks() ? repoPath : null;
  }

  function noChanges() {
    const text = t("projectView:toast.noPatchChanges");
    deps.showToast(text, "info");
    deps.log("info", text, "git-cli");
  }

  async function imported(result: OperationResult) {
    const text = importText(result.message, t);
    deps.log("success", text, result.backendUsed);
    deps.showToast(t("projectView:toast.patchImported"), "success");
    deps.showChanges();
    await ignore(deps.refreshAll());
  }

  async function exportTo(save: (patchPath: string) => Promise<OperationResult>, defaultPath: string) {
    const patchPath = await deps.saveFile({
      title: t("projectView:patch.exportPickerTitle"),
      defaultPath,
      filters: filters(["patch"]),
    });
    if (!patchPath) return;
    try {
      const result = await save(patchPath);
      const text = t("projectView:toast.patchExported", { file: fileName(patchPath) });
      deps.showToast(text, "success");
      deps.log("success", text, result.backendUsed);
    } catch (error) {
      const message = errorText(error);
      if (NO_CHANGES_CODES.some((code) => hasCode(message, code))) {
        noChanges();
        return;
      }
      deps.showToast(exportText(message, t), "error");
      deps.log("error", t("projectView:log.exportPatchFailed", { message }), "unknown");
    }
  }

  return {
    async importPatch() {
      const repoPath = guarded();
      if (!repoPath) return;
      const chosen = await deps.openFile({
        multiple: false,
        title: t("projectView:patch.importPickerTitle"),
        filters: filters(["patch", "diff"]),
      });
      const patchPath = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
      if (!patchPath) return;
      const cancel = t("projectView:actions.cancel");
      const applyAsked = await deps.confirm(t("projectView:ask.importPatch.message"), {
        title: t("projectView:ask.importPatch.title"),
        kind: "warning",
        okLabel: t("projectView:actions.importPatch"),
        cancelLabel: cancel,
      });
      if (!applyAsked) return;
      const request = { repoPath, patchPath };
      try {
        await deps.commands.checkPatchFile(request);
        await imported(await deps.commands.importPatchFile(request));
        return;
      } catch (error) {
        const message = errorText(error);
        deps.log("error", t("projectView:log.importPatchFailed", { message }), "unknown", message);
        const threeWay = await deps.confirm(t("projectView:ask.importPatchThreeWay.message", { message }), {
          title: t("projectView:ask.importPatchThreeWay.title"),
          kind: "warning",
          okLabel: t("projectView:actions.tryThreeWayApply"),
          cancelLabel: cancel,
        });
        if (!threeWay) return;
      }
      try {
        const result = await deps.commands.importPatchFile({ ...request, threeWay: true });
        if (hasCode(result.message, "PELMOR_PATCH_IMPORT_CONFLICTS")) {
          deps.log("info", importText(result.message, t), result.backendUsed);
          deps.showToast(t("projectView:toast.patchImportedWithConflicts"), "info");
          deps.showChanges();
          await ignore(deps.refreshAll());
        } else {
          await imported(result);
        }
      } catch (error) {
        const message = errorText(error);
        deps.showToast(importText(message, t), "error");
        deps.log("error", t("projectView:log.importPatchFailed", { message }), "unknown");
      }
    },

    async exportPatch(scope: ExportPatchScope) {
      const repoPath = guarded();
      if (!repoPath) return;
      let files: { path: string; staged: boolean }[] | undefined;
      if (scope === "selected") {
        files = deps.checkedFiles();
        if (files.length === 0) {
          deps.showToast(t("projectView:toast.noPatchChanges"), "info");
          return;
        }
      }
      await exportTo(
        (patchPath) => deps.commands.exportPatchFile({ repoPath, patchPath, scope, ...(files ? { files } : {}) }),
        "changes.patch",
      );
    },

    async exportCommits(commitHashes: string[]) {
      const repoPath = guarded();
      if (!repoPath) return;
      if (commitHashes.length === 0) {
        deps.showToast(t("projectView:toast.noPatchChanges"), "info");
        return;
      }
      await exportTo(
        (patchPath) => deps.commands.exportCommitPatchFile({ repoPath, patchPath, commitHashes }),
        "commits.patch",
      );
    },
  };
}

export type PatchActions = ReturnType<typeof createPatchActions>;
