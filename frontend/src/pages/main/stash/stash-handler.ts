import type { OperationResult, StashPushRequest } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import type { ActionFeedback } from "../actions/feedback";
import { stashFailure } from "./stash-model";
import type { StashOutcome } from "./StashDialog";

export interface StashHandlerDeps extends ActionFeedback {
  repoPath(): string | null;
  guardBlocks(): boolean;
  stash(request: StashPushRequest): Promise<OperationResult>;
  /** Reloads the status and the stash list. */
  refresh(): Promise<unknown>;
}

const nothingToSave = /no local changes to save/i;

/** Saves the dialog's selection as a stash; says whether the dialog closes, and else what it shows. */
export async function stashSelection(
  deps: StashHandlerDeps,
  message: string | null,
  includeUntracked: boolean,
  paths: string[],
): Promise<StashOutcome> {
  const { t } = deps;
  const repoPath = deps.repoPath();
  if (!repoPath || deps.guardBlocks()) return { closed: false, error: "" };
  const refresh = () => deps.refresh().catch(() => undefined);
  try {
    const result = await deps.stash({ repoPath, ...(message !== null ? { message } : {}), includeUntracked, paths });
    const output = result.output ?? "";
    if (nothingToSave.test(output) || nothingToSave.test(result.message)) {
      const text = t("projectView:toast.noLocalChangesToStash");
      deps.showToast(text, "info");
      deps.log("info", text, result.backendUsed);
    } else {
      deps.showToast(t("projectView:toast.changesStashed"), "success");
      deps.log("success", output.trim() || result.message, result.backendUsed);
    }
    await refresh();
    return { closed: true };
  } catch (error) {
    const text = errorText(error);
    deps.log("error", t("projectView:log.stashFailed", { message: text }), "unknown");
    const failure = stashFailure(text);
    if (failure.closes) {
      deps.showToast(t(failure.key ?? ""), "error");
      await refresh();
      return { closed: true };
    }
    return { closed: false, error: failure.key ? t(failure.key) : text };
  }
}
