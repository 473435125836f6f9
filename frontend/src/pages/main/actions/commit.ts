import type { CommitAttemptResult, CommitProgressEvent, RepoStatus } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { appendHookOutput, applyProgressEvent, type HookProgress, type HookRejection } from "../model/hook-decision";
import type { OperationKind, OperationRecord } from "../model/operation-lock";
import type { CommitAction } from "../commit-box/commit-message";
import type { ActionFeedback } from "./feedback";

export interface CommitRequest {
  message: string;
  amend: boolean;
  action: CommitAction;
}

export interface CommitDeps extends ActionFeedback {
  repoPath: string | null;
  status: RepoStatus | null;
  withOperation<T>(
    kind: OperationKind,
    count: number,
    body: (record: OperationRecord) => Promise<T>,
  ): Promise<T | undefined>;
  run(
    message: string,
    amend: boolean,
    skipHooks: boolean,
    onMessage: (event: CommitProgressEvent) => void,
  ): Promise<CommitAttemptResult>;
  now(): number;
  setProgress(update: (current: HookProgress | null) => HookProgress | null): void;
  setRejection(rejection: HookRejection | null): void;
  /** Resolves true to commit again without hooks, false to give up. */
  awaitDecision(): Promise<boolean>;
  refreshAll(): Promise<unknown>;
  /** The push of the current branch, after a commit made with "commitAndPush". */
  push?: () => Promise<unknown>;
}

function withTruncationLine(output: string, truncated: boolean, truncatedText: string): string | null {
  const text = truncated ? `${output}\n${truncatedText}` : output;
  return text.trim() === "" ? null : text;
}

function sequencerRefusal(status: RepoStatus | null): string | null {
  if (status?.rebaseInProgress) return "projectView:toast.commitBlockedByRebase";
  if (status?.cherryPickInProgress) return "projectView:toast.commitBlockedByCherryPick";
  if (status?.revertInProgress) return "projectView:toast.commitBlockedByRevert";
  return null;
}

/** Commits, asking the user after a hook rejection; true only when the commit was made. */
export async function commitChangesWithHooks(request: CommitRequest, deps: CommitDeps): Promise<boolean> {
  const { repoPath } = deps;
  if (!repoPath) return false;
  const kind = request.action === "commitAndPush" ? "commitAndPush" : "commit";
  const outcome = await deps.withOperation(kind, 0, async () => {
    const refusal = sequencerRefusal(deps.status);
    if (refusal) {
      deps.showToast(deps.t(refusal), "error");
      return false;
    }
    const committed = await attemptLoop(request, deps);
    if (committed && kind === "commitAndPush" && deps.push) await deps.push();
    return committed;
  });
  return outcome ?? false;
}

async function attemptLoop(request: CommitRequest, deps: CommitDeps): Promise<boolean> {
  const truncatedText = deps.t("centre:commitHooks.outputTruncated");
  let skipHooks = false;
  try {
    for (;;) {
      let collected = "";
      deps.setProgress(() => ({
        operation: "commit",
        startedAt: deps.now(),
        phase: "running",
        hookName: null,
        output: "",
        outputTruncated: false,
        expanded: false,
      }));
      const reply = await deps.run(request.message, request.amend, skipHooks, (event) => {
        if (event.event === "output") collected = appendHookOutput(collected, event.text);
        deps.setProgress((record) => applyProgressEvent(record, "commit", event));
      });

      if (reply.status === "committed") {
        const output = reply.result.output?.trim() ? reply.result.output : collected;
        deps.log(
          "success",
          deps.t(request.amend ? "projectView:toast.amendedLatestCommit" : "projectView:toast.createdCommit"),
          reply.result.backendUsed,
          withTruncationLine(output, reply.outputTruncated, truncatedText),
        );
        if (skipHooks) deps.log("info", deps.t("centre:log.commitHooksSkipped"), "git-cli");
        deps.setProgress(() => null);
        // The toast says the commit is made, so the list and the history show it first.
        await deps.refreshAll().catch(() => undefined);
        deps.showToast(
          deps.t(request.amend ? "projectView:toast.amendedCommit" : "projectView:toast.commitCreated"),
          "success",
        );
        return true;
      }

      const output = reply.output ?? collected;
      deps.setProgress((record) => ({
        operation: "commit",
        startedAt: record?.startedAt ?? deps.now(),
        phase: "awaitingDecision",
        hookName: reply.hookName,
        output,
        outputTruncated: reply.outputTruncated,
        expanded: true,
      }));
      const { status: _status, ...failure } = reply;
      deps.setRejection({ ...failure, operation: "commit" });
      const bypass = await deps.awaitDecision();
      deps.setRejection(null);
      if (!bypass) {
        const exitStatus = reply.exitStatus ?? deps.t("centre:commitHooks.unknownExitStatus");
        deps.log(
          "error",
          deps.t("centre:log.commitHookRejected", { hook: reply.hookName, exitStatus }),
          "git-cli",
          withTruncationLine(output, reply.outputTruncated, truncatedText),
        );
        return false;
      }
      skipHooks = true;
    }
  } catch (failure) {
    const message = errorText(failure);
    deps.showToast(message, "error");
    deps.log("error", deps.t("projectView:log.commitFailed", { message }), "unknown");
    return false;
  } finally {
    deps.setProgress(() => null);
    deps.setRejection(null);
  }
}
