import type { CommitProgressEvent, GitHookAttemptResult, GitHookFailure } from "../../../shared/backend/types";

/**
 * The decision loop shared by the operations that can run Git hooks: show the hook's output while
 * it runs, and after a rejection let the user either stop or run the operation again without hooks.
 */

export const MAX_HOOK_OUTPUT = 1_048_576;

export type HookPhase = "running" | "warning" | "awaitingDecision";

export interface HookProgress {
  operation: string;
  startedAt: number;
  phase: HookPhase;
  hookName: string | null;
  output: string;
  outputTruncated: boolean;
  expanded: boolean;
}

export type HookRejection = GitHookFailure & { operation: string };

export interface HookLoopDeps {
  now(): number;
  /** The hook progress record as the centre's hook panel shows it. */
  setProgress(update: (current: HookProgress | null) => HookProgress | null): void;
  setRejection(rejection: HookRejection | null): void;
  /** Resolves true for "bypass", false for "close" (also when the workspace closes first). */
  awaitDecision(): Promise<boolean>;
  refreshAll(): Promise<unknown>;
  showToast(message: string, type: "success" | "info" | "error"): void;
  log(level: "success" | "info" | "error", message: string, backend: string, details?: string | null): void;
  /** Texts of the loop; `operation` is the operation's display name. */
  texts: {
    operationName(operation: string): string;
    warningToast(operation: string): string;
    warningLog(operation: string, hook: string): string;
    skippedLog(operation: string): string;
    rejectedLog(operation: string, hook: string): string;
  };
}

export function appendHookOutput(output: string, text: string): string {
  const joined = output + text;
  return joined.length > MAX_HOOK_OUTPUT ? joined.slice(joined.length - MAX_HOOK_OUTPUT) : joined;
}

/** Applies one progress message to the record, only while the record belongs to `operation`. */
export function applyProgressEvent(
  record: HookProgress | null,
  operation: string,
  message: CommitProgressEvent,
): HookProgress | null {
  if (!record || record.operation !== operation) return record;
  if (message.event === "output") {
    return {
      ...record,
      output: appendHookOutput(record.output, message.text),
      outputTruncated: record.outputTruncated || message.truncated,
    };
  }
  if (message.event === "hookStarted") return { ...record, hookName: message.hookName };
  return message.hookName === record.hookName ? { ...record, hookName: null } : record;
}

function startRecord(operation: string, now: number): HookProgress {
  return {
    operation,
    startedAt: now,
    phase: "running",
    hookName: null,
    output: "",
    outputTruncated: false,
    expanded: false,
  };
}

/** The record once the hook has spoken: its name and output, shown expanded. */
function settledRecord(operation: string, phase: HookPhase, failure: GitHookFailure, now: number) {
  return (record: HookProgress | null): HookProgress => ({
    operation,
    startedAt: record?.startedAt ?? now,
    phase,
    hookName: failure.hookName,
    output: failure.output ?? record?.output ?? "",
    outputTruncated: failure.outputTruncated,
    expanded: true,
  });
}

/** Starts the command with a fresh record; a throw clears the record and goes to the caller. */
async function attempt<R>(
  operation: string,
  deps: Pick<HookLoopDeps, "now" | "setProgress">,
  start: (onMessage: (message: CommitProgressEvent) => void) => Promise<GitHookAttemptResult<R>>,
): Promise<GitHookAttemptResult<R>> {
  deps.setProgress(() => startRecord(operation, deps.now()));
  try {
    return await start((message) => deps.setProgress((record) => applyProgressEvent(record, operation, message)));
  } catch (failure) {
    deps.setProgress(() => null);
    throw failure;
  }
}

function backendOf(result: unknown): string {
  const backend = (result as { backendUsed?: unknown } | null)?.backendUsed;
  return typeof backend === "string" ? backend : "unknown";
}

/**
 * Runs `start` (with the message sink and the skip-hooks flag) until it completes or the user gives
 * up after a rejection; resolves to the operation's result, or undefined when the user gave up.
 */
export async function runWithHookDecision<R>(
  operation: string,
  start: (onMessage: (message: CommitProgressEvent) => void, skipHooks: boolean) => Promise<GitHookAttemptResult<R>>,
  deps: HookLoopDeps,
): Promise<R | undefined> {
  const name = deps.texts.operationName(operation);
  let skipHooks = false;
  for (;;) {
    const reply = await attempt(operation, deps, (onMessage) => start(onMessage, skipHooks));

    if (reply.status === "completed") {
      await deps.refreshAll().catch(() => undefined);
      const warning = reply.hookWarning;
      if (warning) {
        deps.setProgress(settledRecord(operation, "warning", warning, deps.now()));
        deps.showToast(deps.texts.warningToast(name), "info");
        deps.log(
          "error",
          deps.texts.warningLog(name, warning.hookName),
          backendOf(reply.result),
          warning.output ?? null,
        );
      } else {
        deps.setProgress(() => null);
      }
      if (skipHooks) deps.log("info", deps.texts.skippedLog(name), "git-cli");
      return reply.result;
    }

    deps.setProgress(settledRecord(operation, "awaitingDecision", reply, deps.now()));
    await deps.refreshAll().catch(() => undefined);
    const { status: _status, ...failure } = reply;
    deps.setRejection({ ...failure, operation });
    const bypass = await deps.awaitDecision();
    deps.setRejection(null);
    if (!bypass) {
      deps.log("error", deps.texts.rejectedLog(name, reply.hookName), "git-cli", reply.output ?? null);
      deps.setProgress(() => null);
      return undefined;
    }
    skipHooks = true;
  }
}

export interface CheckoutHookTexts {
  failed: string;
  warningToast: string;
  warningLog: string;
}

/**
 * One checkout with hook progress and no way around a rejecting hook: the rejection becomes an
 * error carrying the hook's output.
 */
export async function runCheckoutWithHooks<R>(
  start: (onMessage: (message: CommitProgressEvent) => void) => Promise<GitHookAttemptResult<R>>,
  deps: Pick<HookLoopDeps, "now" | "setProgress" | "showToast" | "log">,
  texts: CheckoutHookTexts,
): Promise<R> {
  const operation = "checkout";
  const reply = await attempt(operation, deps, start);
  if (reply.status === "hookRejected") {
    deps.setProgress(() => null);
    throw new Error(reply.output?.trim() ? reply.output : texts.failed);
  }
  const warning = reply.hookWarning;
  if (!warning) {
    deps.setProgress(() => null);
    return reply.result;
  }
  deps.setProgress(settledRecord(operation, "warning", warning, deps.now()));
  deps.showToast(texts.warningToast, "info");
  deps.log("error", texts.warningLog, backendOf(reply.result), warning.output ?? null);
  return reply.result;
}
