import type { Settings } from "../../../shared/backend/app-types";
import type { OperationResult } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import type { CommitAction } from "../commit-box/commit-message";
import { fileName, type ActionFeedback } from "./feedback";

/** Opens an external diff; the toast is the reply's own message, else "Opened diff for ...". */
export async function openDiffTool(
  deps: Pick<ActionFeedback, "showToast" | "t">,
  filePath: string,
  open: () => Promise<OperationResult>,
) {
  try {
    const result = await open();
    deps.showToast(
      result.message?.trim() ? result.message : deps.t("projectView:toast.openedDiffFor", { file: fileName(filePath) }),
      "success",
    );
  } catch (failure) {
    deps.showToast(errorText(failure), "error");
  }
}

export interface ActionChoiceDeps extends ActionFeedback {
  current: CommitAction;
  show(action: CommitAction): void;
  save(action: CommitAction): Promise<Pick<Settings, "commitPrimaryAction">>;
}

const asAction = (value: unknown): CommitAction | null =>
  value === "commit" || value === "commitAndPush" ? value : null;

/** Shows the chosen primary action at once and stores it; a failed store brings the old one back. */
export async function chooseCommitAction(deps: ActionChoiceDeps, choice: CommitAction) {
  if (choice === deps.current) return;
  const previous = deps.current;
  deps.show(choice);
  try {
    const settings = await deps.save(choice);
    deps.show(asAction(settings.commitPrimaryAction) ?? choice);
  } catch (failure) {
    const message = errorText(failure);
    deps.show(previous);
    deps.showToast(message, "error");
    deps.log("error", deps.t("projectView:log.saveCommitActionFailed", { message }), "unknown");
  }
}
