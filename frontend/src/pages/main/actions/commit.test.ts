// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { CommitAttemptResult, CommitProgressEvent, RepoStatus } from "../../../shared/backend/types";
import type { HookProgress, HookRejection } from "../model/hook-decision";
import { commitChangesWithHooks, type CommitDeps } from "./commit";
import { recordingFeedback } from "./test-support";

const committed = (output = "[main 1a2b3c4] Fix"): CommitAttemptResult => ({
  status: "committed",
  result: { message: "Committed", output, repoPath: null, backendUsed: "git-cli" },
  outputTruncated: false,
});
const rejected = (exitStatus: number | null): CommitAttemptResult => ({
  status: "hookRejected",
  hookName: "pre-commit",
  exitStatus,
  output: "lint failed\n",
  outputTruncated: false,
  bypassSupported: true,
});

function setup(replies: CommitAttemptResult[], decisions: boolean[] = [], status: Partial<RepoStatus> = {}) {
  const record = recordingFeedback();
  let progress: HookProgress | null = null;
  const progressSeen: (HookProgress | null)[] = [];
  const rejections: (HookRejection | null)[] = [];
  const run = vi.fn(
    async (_message: string, _amend: boolean, _skip: boolean, onMessage: (event: CommitProgressEvent) => void) => {
      onMessage({ event: "hookStarted", hookName: "pre-commit" });
      onMessage({ event: "output", stream: "stdout", text: "checking\n", truncated: false });
      const reply = replies.shift();
      if (!reply) throw new Error("no reply");
      return reply;
    },
  );
  const push = vi.fn(() => Promise.resolve());
  const deps: CommitDeps = {
    ...record.feedback,
    repoPath: "/repo",
    status: status as RepoStatus,
    withOperation: record.withOperation,
    run,
    now: () => 1_000,
    setProgress: (update) => {
      progress = update(progress);
      progressSeen.push(progress);
    },
    setRejection: (rejection) => rejections.push(rejection),
    awaitDecision: () => Promise.resolve(decisions.shift() ?? false),
    refreshAll: vi.fn(() => Promise.resolve()),
    push,
  };
  return { ...record, deps, run, push, progressSeen, rejections, progress: () => progress };
}

describe("committing", () => {
  it("creates the commit and logs its output", async () => {
    const { deps, toasts, entries, locks, progress } = setup([committed()]);
    const toastsAtRefresh: number[] = [];
    vi.mocked(deps.refreshAll).mockImplementation(() => {
      toastsAtRefresh.push(toasts.length);
      return Promise.resolve();
    });
    await expect(commitChangesWithHooks({ message: "Fix", amend: false, action: "commit" }, deps)).resolves.toBe(true);
    expect(locks).toEqual([["commit", 0]]);
    expect(toasts).toEqual([["Commit created", "success"]]);
    expect(entries).toEqual([
      { level: "success", message: "Created commit", backend: "git-cli", details: "[main 1a2b3c4] Fix" },
    ]);
    expect(toastsAtRefresh).toEqual([0]);
    expect(progress()).toBeNull();
  });

  it("falls back to the collected hook output and marks truncation", async () => {
    const { deps, entries } = setup([{ ...committed(""), outputTruncated: true } as CommitAttemptResult]);
    await commitChangesWithHooks({ message: "Fix", amend: true, action: "commit" }, deps);
    expect(entries[0]).toMatchObject({
      message: "Amended latest commit",
      details: "checking\n\nOutput was truncated.",
    });
  });

  it.each([
    ["rebaseInProgress", "Use Continue Rebase to proceed while rebasing"],
    ["cherryPickInProgress", "Use Continue Cherry-pick to proceed while cherry-picking"],
    ["revertInProgress", "Use Continue Revert to proceed while reverting"],
  ])("is refused while %s", async (flag, text) => {
    const { deps, toasts, run } = setup([committed()], [], { [flag]: true });
    await expect(commitChangesWithHooks({ message: "Fix", amend: false, action: "commit" }, deps)).resolves.toBe(false);
    expect(run).not.toHaveBeenCalled();
    expect(toasts).toEqual([[text, "error"]]);
  });

  it("after a hook rejection and a bypass, commits again without hooks and says so", async () => {
    const { deps, run, entries, rejections, progressSeen } = setup([rejected(1), committed()], [true]);
    await expect(commitChangesWithHooks({ message: "Fix", amend: false, action: "commit" }, deps)).resolves.toBe(true);
    expect(run.mock.calls.map((call) => call[2])).toEqual([false, true]);
    expect(rejections[0]).toMatchObject({
      operation: "commit",
      hookName: "pre-commit",
      exitStatus: 1,
      bypassSupported: true,
    });
    expect(progressSeen).toContainEqual(
      expect.objectContaining({
        phase: "awaitingDecision",
        hookName: "pre-commit",
        output: "lint failed\n",
        expanded: true,
      }),
    );
    expect(entries.map((entry) => entry.message)).toEqual(["Created commit", "Committed without verification hooks."]);
  });

  it("closing the rejection logs it with the exit status, or an unknown status", async () => {
    for (const [exitStatus, text] of [
      [1, "Commit rejected by pre-commit (exit status 1)."],
      [null, "Commit rejected by pre-commit (exit status an unknown status)."],
    ] as const) {
      const { deps, entries, progress, rejections } = setup([rejected(exitStatus)], [false]);
      await expect(commitChangesWithHooks({ message: "Fix", amend: false, action: "commit" }, deps)).resolves.toBe(
        false,
      );
      expect(entries).toEqual([{ level: "error", message: text, backend: "git-cli", details: "lint failed\n" }]);
      expect(progress()).toBeNull();
      expect(rejections.at(-1)).toBeNull();
    }
  });

  it("does not push when the commit of a commit-and-push is refused, and pushes after one that is made", async () => {
    const refused = setup([rejected(1)], [false]);
    await commitChangesWithHooks({ message: "Fix", amend: false, action: "commitAndPush" }, refused.deps);
    expect(refused.push).not.toHaveBeenCalled();
    expect(refused.locks).toEqual([["commitAndPush", 0]]);

    const made = setup([committed()]);
    await commitChangesWithHooks({ message: "Fix", amend: false, action: "commitAndPush" }, made.deps);
    expect(made.push).toHaveBeenCalledTimes(1);
    expect(made.lock.current()).toBeNull();
  });

  it("reports a thrown error and clears the hook record", async () => {
    const { deps, toasts, entries, progress } = setup([]);
    await expect(commitChangesWithHooks({ message: "Fix", amend: false, action: "commit" }, deps)).resolves.toBe(false);
    expect(toasts).toEqual([["no reply", "error"]]);
    expect(entries[0]).toMatchObject({ level: "error", message: "Commit failed: no reply", backend: "unknown" });
    expect(progress()).toBeNull();
  });
});
