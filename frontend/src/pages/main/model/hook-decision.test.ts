// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CommitProgressEvent, GitHookAttemptResult } from "../../../shared/backend/types";
import {
  applyProgressEvent,
  MAX_HOOK_OUTPUT,
  runCheckoutWithHooks,
  runWithHookDecision,
  type HookLoopDeps,
  type HookProgress,
  type HookRejection,
} from "./hook-decision";

interface Result {
  message: string;
  backendUsed: string;
}

function harness(decisions: boolean[]) {
  let progress: HookProgress | null = null;
  const rejections: (HookRejection | null)[] = [];
  const logs: [string, string, string, string | null | undefined][] = [];
  const toasts: [string, string][] = [];
  let refreshes = 0;
  const deps: HookLoopDeps = {
    now: () => 5,
    setProgress: (update) => {
      progress = update(progress);
    },
    setRejection: (rejection) => rejections.push(rejection),
    awaitDecision: async () => decisions.shift() ?? false,
    refreshAll: async () => {
      refreshes += 1;
    },
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message, backend, details) => logs.push([level, message, backend, details]),
    texts: {
      operationName: (operation) => operation,
      warningToast: (operation) => `${operation} completed with a hook warning`,
      warningLog: (operation, hook) => `${operation} completed, but the ${hook} hook failed.`,
      skippedLog: (operation) => `${operation} ran without verification hooks.`,
      rejectedLog: (operation, hook) => `${hook} rejected the ${operation}.`,
    },
  };
  return { deps, progress: () => progress, rejections, logs, toasts, refreshes: () => refreshes };
}

const rejected: GitHookAttemptResult<Result> = {
  status: "hookRejected",
  hookName: "pre-push",
  exitStatus: 1,
  output: "no pushing on Fridays\n",
  outputTruncated: false,
  bypassSupported: true,
};
const completed: GitHookAttemptResult<Result> = {
  status: "completed",
  result: { message: "Pushed", backendUsed: "git-cli" },
  hookWarning: null,
  outputTruncated: false,
};

describe("the hook decision loop", () => {
  it("closing the rejection logs it and ends with no result and no toast", async () => {
    const h = harness([false]);
    const flags: boolean[] = [];
    const result = await runWithHookDecision(
      "push",
      async (_onMessage, skipHooks) => {
        flags.push(skipHooks);
        return rejected;
      },
      h.deps,
    );
    expect(result).toBeUndefined();
    expect(flags).toEqual([false]);
    expect(h.logs).toEqual([["error", "pre-push rejected the push.", "git-cli", "no pushing on Fridays\n"]]);
    expect(h.toasts).toEqual([]);
    expect(h.progress()).toBeNull();
    expect(h.rejections.at(-1)).toBeNull();
    expect(h.rejections[0]).toMatchObject({ hookName: "pre-push", operation: "push", bypassSupported: true });
  });

  it("a bypass runs the operation again without hooks and logs that it did", async () => {
    const h = harness([true]);
    const flags: boolean[] = [];
    const result = await runWithHookDecision(
      "push",
      async (_onMessage, skipHooks) => {
        flags.push(skipHooks);
        return skipHooks ? completed : rejected;
      },
      h.deps,
    );
    expect(result).toEqual({ message: "Pushed", backendUsed: "git-cli" });
    expect(flags).toEqual([false, true]);
    expect(h.logs).toEqual([["info", "push ran without verification hooks.", "git-cli", undefined]]);
    expect(h.progress()).toBeNull();
    expect(h.refreshes()).toBe(2);
  });

  it("a hook warning keeps the record, expanded, with the output gathered so far", async () => {
    const h = harness([]);
    await runWithHookDecision(
      "pull",
      async (onMessage) => {
        onMessage({ event: "hookStarted", hookName: "post-merge" });
        onMessage({ event: "output", stream: "stderr", text: "lint failed", truncated: false });
        return {
          status: "completed",
          result: { message: "Pulled", backendUsed: "git-cli" },
          hookWarning: {
            hookName: "post-merge",
            exitStatus: 2,
            output: null,
            outputTruncated: false,
            bypassSupported: false,
          },
          outputTruncated: false,
        };
      },
      h.deps,
    );
    expect(h.progress()).toEqual({
      operation: "pull",
      startedAt: 5,
      phase: "warning",
      hookName: "post-merge",
      output: "lint failed",
      outputTruncated: false,
      expanded: true,
    });
    expect(h.toasts).toEqual([["pull completed with a hook warning", "info"]]);
    expect(h.logs[0].slice(0, 3)).toEqual(["error", "pull completed, but the post-merge hook failed.", "git-cli"]);
  });

  it("a thrown command clears the record and reaches the caller", async () => {
    const h = harness([]);
    await expect(runWithHookDecision("merge", async () => Promise.reject("conflict"), h.deps)).rejects.toBe("conflict");
    expect(h.progress()).toBeNull();
  });
});

describe("progress messages", () => {
  const record: HookProgress = {
    operation: "push",
    startedAt: 0,
    phase: "running",
    hookName: "pre-push",
    output: "",
    outputTruncated: false,
    expanded: false,
  };

  it("keep only the last 1,048,576 characters of output and remember truncation", () => {
    const big: CommitProgressEvent = {
      event: "output",
      stream: "stdout",
      text: "a".repeat(MAX_HOOK_OUTPUT),
      truncated: false,
    };
    const tail: CommitProgressEvent = { event: "output", stream: "stdout", text: "END", truncated: true };
    const next = applyProgressEvent(applyProgressEvent(record, "push", big), "push", tail)!;
    expect(next.output).toHaveLength(MAX_HOOK_OUTPUT);
    expect(next.output.endsWith("aEND")).toBe(true);
    expect(next.outputTruncated).toBe(true);
  });

  it("change nothing for another operation's record, and clear the hook only when it finishes", () => {
    const output: CommitProgressEvent = { event: "output", stream: "stdout", text: "x", truncated: false };
    expect(applyProgressEvent(record, "pull", output)).toBe(record);
    expect(applyProgressEvent(record, "push", { event: "hookFinished", hookName: "other", exitStatus: 0 })).toBe(
      record,
    );
    expect(
      applyProgressEvent(record, "push", { event: "hookFinished", hookName: "pre-push", exitStatus: 0 })?.hookName,
    ).toBeNull();
  });
});

describe("the checkout variant", () => {
  const texts = { failed: "The checkout hook failed.", warningToast: "warn", warningLog: "log" };

  it("throws a rejection with the hook's output, or the fixed text without output", async () => {
    const h = harness([]);
    await expect(runCheckoutWithHooks(async () => rejected, h.deps, texts)).rejects.toThrow("no pushing on Fridays");
    await expect(runCheckoutWithHooks(async () => ({ ...rejected, output: null }), h.deps, texts)).rejects.toThrow(
      "The checkout hook failed.",
    );
    expect(h.progress()).toBeNull();
  });
});
