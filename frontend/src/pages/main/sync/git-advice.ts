import type { InterpretedGitError, PushRejection, PushResult } from "../../../shared/backend/types";
import { gitFailureText } from "../../../shared/git-failure-lines";

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** How a classified Git failure is told: a toast, a log entry, and a dialog for some rejections. */
export interface GitAdvice {
  toastMessage: string;
  logMessage: string;
  logDetails: string | null;
  /** A rejection the push-rejected dialog explains; no toast is shown then. */
  dialogRejection: PushRejection | null;
}

const dialogKinds = new Set(["non-fast-forward", "no-upstream", "upstream-missing"]);

const nonEmpty = (text: string | null | undefined) => {
  const trimmed = text?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
};

function catalogued(t: Translate, key: string): string | null {
  const text = t(key, { defaultValue: "" });
  return text === "" ? null : text;
}

export function adviceSummary(error: InterpretedGitError, t: Translate): string {
  return catalogued(t, `gitAdvice:summaries.${error.category}`) ?? error.summary;
}

/** The summary, then at most three suggested actions after "Try:". */
export function adviceToastMessage(error: InterpretedGitError, t: Translate): string {
  const summary = adviceSummary(error, t);
  const actions = error.suggestedActions
    .slice(0, 3)
    .map((id) => catalogued(t, `gitAdvice:actions.${id}`) ?? id)
    .join(", ");
  return actions === "" ? summary : t("gitAdvice:withActions", { summary, actions });
}

export function gitAdvice(
  result: Pick<PushResult, "message" | "output" | "interpretedError"> & { rejection?: PushRejection | null },
  t: Translate,
): GitAdvice {
  const interpreted = result.interpretedError;
  const rejection = result.rejection ?? null;
  return {
    toastMessage: interpreted ? adviceToastMessage(interpreted, t) : result.message,
    logMessage: nonEmpty(interpreted?.summary) ?? nonEmpty(result.output) ?? result.message,
    logDetails: interpreted ? nonEmpty(interpreted.rawMessage) : nonEmpty(result.output),
    dialogRejection: rejection && dialogKinds.has(rejection.kind) ? rejection : null,
  };
}

const branchCode = /PELMOR_BRANCH_[A-Z_]+/;

/** The text of a failed operation on a named branch: its code's text when known. */
export function branchErrorText(message: string, branch: string, t: Translate): string {
  const code = branchCode.exec(message)?.[0];
  const known = code ? catalogued(t, `projectView:branchRemote.errors.${code}`) : null;
  return known !== null
    ? t(`projectView:branchRemote.errors.${code}`, { branch })
    : t("projectView:branchRemote.failed", { branch, message: gitFailureText(message) });
}

/** A failed pull's toast: the merge hook's rollback warnings instead of their raw text. */
export function pullFailureText(message: string, t: Translate): string {
  if (message.includes("PELMOR_MERGE_HOOK_ROLLBACK_FAILED")) return t("projectView:toast.mergeHookRollbackFailed");
  if (message.includes("PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE"))
    return t("projectView:toast.mergeHookRollbackIncomplete");
  return gitFailureText(message);
}
