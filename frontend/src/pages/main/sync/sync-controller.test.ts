// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PushRejection } from "../../../shared/backend/types";
import { analysis, branch, ok, pushed, syncHarness } from "./test-harness";

const rejection = (kind: PushRejection["kind"], actions = ["fetch", "integrate"]): PushRejection => ({
  repoPath: "/repo",
  kind,
  message: "Updates were rejected",
  currentBranch: "main",
  upstreamBranch: "origin/main",
  suggestedNextActions: actions,
});

afterEach(() => vi.useRealTimers());

describe("fetch", () => {
  it("toasts and logs a manual fetch, a fetch of one remote, and records each attempt", async () => {
    const h = syncHarness();
    await h.sync.fetch();
    await h.sync.fetchSingleRemote("origin");
    expect(h.toasts).toEqual([
      ["Fetch complete", "success"],
      ["Fetched from origin", "success"],
    ]);
    expect(h.entries.map((entry) => entry.message)).toEqual(["Fetch complete", "fetched"]);
    expect(h.calls).toEqual([
      ["fetch_remote", { repoPath: "/repo", remote: undefined }],
      ["fetch_remote", { repoPath: "/repo", remote: "origin" }],
    ]);
    expect(h.state.fetchAttempts).toBe(2);
    expect(h.state.remote).toBeNull();
  });

  it("never toasts an automatic fetch", async () => {
    const h = syncHarness();
    await h.sync.autoFetch();
    expect(h.toasts).toEqual([]);
    expect(h.entries).toEqual([
      { level: "success", message: "Automatic fetch completed.", backend: "git-cli", details: null },
    ]);
  });

  it("runs the automatic fetch as its own command, never as the fetch a user starts", async () => {
    const h = syncHarness();
    await h.sync.autoFetch();
    expect(h.calls).toEqual([["auto_fetch_remote", { repoPath: "/repo" }]]);
    expect(h.state.fetchAttempts).toBe(1);
  });

  it("tells once per repository that its own configuration keeps the automatic fetch off", async () => {
    const refusal =
      "Invalid input: PELMOR_AUTOMATIC_FETCH_SKIPPED:core.sshcommand\nThe repository's own configuration sets core.sshcommand, which only a fetch you start may use.";
    const h = syncHarness({ autoFetchRemote: () => Promise.reject(refusal) });
    await h.sync.autoFetch();
    await h.sync.autoFetch();
    expect(h.toasts).toEqual([
      [
        "Automatic fetch is off for this repository: its own configuration sets core.sshcommand. Fetch by hand to use it.",
        "info",
        { untilDismissed: true },
      ],
    ]);
    expect(h.entries.map((entry) => [entry.level, entry.message])).toEqual([
      [
        "info",
        "Automatic fetch skipped: this repository's own configuration sets core.sshcommand, which only a fetch you start may use.",
      ],
      [
        "info",
        "Automatic fetch skipped: this repository's own configuration sets core.sshcommand, which only a fetch you start may use.",
      ],
    ]);
    expect(h.state.remote).toBeNull();
  });

  it("gives up on an automatic fetch at 90 s but refuses other fetches until the command settles", async () => {
    vi.useFakeTimers();
    let settle: (value: ReturnType<typeof ok>) => void = () => {};
    const h = syncHarness({
      autoFetchRemote: () => new Promise((resolve) => (settle = resolve)),
    });
    const running = h.sync.autoFetch();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(h.entries).toEqual([
      {
        level: "error",
        message: "Automatic fetch failed: Error: Automatic fetch timed out.",
        backend: "unknown",
        details: null,
      },
    ]);
    expect(h.state.remote).toBe("fetch");
    await h.sync.fetch();
    expect(h.toasts).toEqual([]);
    settle(ok());
    await running;
    expect(h.state.remote).toBeNull();
    expect(h.state.fetchAttempts).toBe(1);
  });

  it("masks credentials of a URL in the error it shows and logs", async () => {
    const h = syncHarness({ fetchRemote: () => Promise.reject("fatal: could not read from 'https://me:tok@host/r'") });
    await h.sync.fetch();
    expect(h.toasts).toEqual([["fatal: could not read from 'https://<redacted>@host/r'", "error"]]);
    expect(h.entries[0]?.message).toBe("Fetch failed: fatal: could not read from 'https://<redacted>@host/r'");
  });
});

describe("pull", () => {
  it.each([
    ["up_to_date", [["Already up to date", "info"]], null],
    ["behind_only", [["Pull complete", "success"]], "ff-only"],
    ["ahead_only", [["state ahead_only", "info"]], null],
    ["no_upstream", [["state no_upstream", "error"]], null],
    ["blocked_dirty_worktree", [["state blocked_dirty_worktree", "error"]], null],
    ["divergent", [], null],
  ] as const)("after an analysis of %s", async (state, toasts, strategy) => {
    const h = syncHarness({ analyzePull: async () => analysis(state) });
    await h.sync.pull();
    expect(h.toasts).toEqual(toasts);
    expect(h.calls.filter(([name]) => name === "pull_with_strategy").map(([, value]) => value)).toEqual(
      strategy ? [strategy] : [],
    );
    expect(h.state.dialogs.divergentPullAnalysis?.state ?? null).toBe(state === "divergent" ? "divergent" : null);
    expect(h.state.remote).toBeNull();
  });

  it("integrates a diverged branch with the chosen strategy", async () => {
    const h = syncHarness({ analyzePull: async () => analysis("divergent") });
    await h.sync.pull();
    await h.sync.confirmDivergentPull("rebase");
    expect(h.state.dialogs.divergentPullAnalysis).toBeNull();
    expect(h.toasts).toEqual([["Integration complete. Push your branch to update the remote.", "success"]]);
    expect(h.state.fetchAttempts).toBe(1);
  });

  it.each([
    ["PELMOR_MERGE_HOOK_ROLLBACK_FAILED: x", "The merge hook failed and Pelmor could not roll back the merge."],
    ["PELMOR_MERGE_HOOK_ROLLBACK_INCOMPLETE", "The merge hook failed and Pelmor could not confirm that the merge"],
    ["plain failure", "plain failure"],
  ])("tells a failed pull %s by its merge-hook code", async (error, toast) => {
    const h = syncHarness({ pullWithStrategy: () => Promise.reject(error) });
    await h.sync.confirmDivergentPull("merge");
    expect(h.toasts[0]?.[0]).toContain(toast);
    expect(h.entries[0]).toMatchObject({ level: "error", message: `Pull failed: ${error}`, details: error });
    expect(h.state.remote).toBeNull();
  });

  it("shows a pull that stops for conflicts as information", async () => {
    const h = syncHarness({ pullWithStrategy: async () => ok("Rebase needs conflict resolution") });
    await h.sync.confirmDivergentPull("rebase");
    expect(h.toasts).toEqual([["Rebase needs conflict resolution", "info"]]);
  });
});

describe("push", () => {
  it("pushes to the upstream's remote and branch, and one click per tick reaches the back end", async () => {
    const h = syncHarness();
    h.state.current = branch({ upstream: "origin/feature/x" });
    await Promise.all([h.sync.push(), h.sync.push()]);
    expect(h.calls).toEqual([
      [
        "push_changes",
        {
          repoPath: "/repo",
          setUpstream: false,
          forceWithLease: false,
          pushFollowTags: false,
          remote: "origin",
          remoteBranch: "feature/x",
        },
      ],
    ]);
    expect(h.toasts).toEqual([["Push complete", "success"]]);
    expect(h.state.refreshes).toBe(1);
  });

  it("uses force-with-lease when asked or while a rebase left it pending, and clears the mark after", async () => {
    const h = syncHarness();
    await h.sync.push("force-with-lease");
    expect(h.state.forcePushCleared).toBe(0);
    h.state.pending = true;
    await h.sync.push();
    const requests = h.calls.map(([, request]) => (request as { forceWithLease: boolean }).forceWithLease);
    expect(requests).toEqual([true, true]);
    expect(h.state.forcePushCleared).toBe(1);
    await h.sync.push();
    expect((h.calls[2]?.[1] as { forceWithLease: boolean }).forceWithLease).toBe(false);
  });

  it.each(["non-fast-forward", "no-upstream", "upstream-missing"] as const)(
    "opens the rejected dialog without a toast for a %s rejection",
    async (kind) => {
      const h = syncHarness({ pushChanges: async () => pushed({ success: false, rejection: rejection(kind) }) });
      await h.sync.push();
      expect(h.toasts).toEqual([]);
      expect(h.state.dialogs.pushRejection?.kind).toBe(kind);
      expect(h.entries[0]?.level).toBe("error");
    },
  );

  it("toasts the advice of a classified failure with its first three actions", async () => {
    const h = syncHarness({
      pushChanges: async () =>
        pushed({
          success: false,
          message: "failed",
          interpretedError: {
            category: "auth",
            summary: "Authentication failed.",
            suggestedActions: ["fix-auth-https", "made-up-action", "retry", "review", "fetch"],
            confidence: 1,
            backend: "git-cli",
            rawMessage: " fatal: auth \n",
            operation: "push",
          },
        }),
    });
    await h.sync.push();
    expect(h.toasts).toEqual([
      ["Authentication failed. Try: check HTTPS credentials, made-up-action, retry.", "error"],
    ]);
    expect(h.entries[0]).toMatchObject({ message: "Authentication failed.", details: "fatal: auth" });
  });

  it("integrates after a rejection by fetching first and then really pulling", async () => {
    const order: string[] = [];
    const h = syncHarness({
      pushChanges: async () => pushed({ success: false, rejection: rejection("non-fast-forward") }),
      fetchRemote: async () => {
        order.push("fetch");
        await Promise.resolve();
        order.push("fetched");
        return ok();
      },
      analyzePull: async () => {
        order.push("analyze");
        return analysis("behind_only");
      },
    });
    await h.sync.push();
    await h.sync.pushRejectedIntegrate();
    expect(order).toEqual(["fetch", "fetched", "analyze"]);
    expect(h.state.dialogs.pushRejection).toBeNull();
    expect(h.toasts.at(-1)).toEqual(["Pull complete", "success"]);
  });

  it("opens the upstream dialog for a branch without upstream and publishes it", async () => {
    const h = syncHarness();
    h.state.pushAction = "publish";
    h.state.current = branch({ upstream: null, upstreamStatus: "none" });
    await h.sync.push();
    expect(h.state.dialogs.upstreamDialog).toMatchObject({ mode: "publish", repoPath: "/repo" });
    await h.sync.confirmUpstream("origin", "main");
    expect(h.calls).toEqual([
      [
        "push_changes",
        {
          repoPath: "/repo",
          branchName: "main",
          remote: "origin",
          remoteBranch: "main",
          setUpstream: true,
          forceWithLease: false,
          pushFollowTags: false,
        },
      ],
    ]);
    expect(h.toasts).toEqual([['Published "main"', "success"]]);
    expect(h.state.branchRemote).toBeNull();
    expect(h.state.dialogs.upstreamDialog).toBeNull();
  });
});

describe("branch operations", () => {
  const other = branch({ name: "topic", isCurrent: false, upstream: "origin/topic" });

  it.each([
    ["updated", ['Fast-forwarded "topic"', "success"]],
    ["up-to-date", ['"topic" is already up to date', "info"]],
    ["ahead-only", ['"topic" only has local commits. Push it instead of pulling.', "info"]],
  ] as const)("tells a branch pull that ends %s", async (state, toast) => {
    const h = syncHarness({ pullBranch: async () => ({ state, backendUsed: "git-cli" }) });
    await h.sync.pullBranch(other);
    expect(h.toasts).toEqual([toast]);
    expect(h.state.branchRemote).toBeNull();
    expect(h.state.remote).toBeNull();
  });

  it.each([
    ["PELMOR_BRANCH_DIVERGENT", '"topic" has diverged from its upstream. Switch to that branch to merge or rebase.'],
    ["PELMOR_BRANCH_CHECKED_OUT: in /w", '"topic" is checked out in a worktree. Pull it from that checkout.'],
    ["PELMOR_BRANCH_SOMETHING_NEW", 'Operation on "topic" failed: PELMOR_BRANCH_SOMETHING_NEW'],
  ])("words a branch failure %s by its code", async (error, toast) => {
    const h = syncHarness({ pullBranch: () => Promise.reject(error) });
    await h.sync.pullBranch(other);
    expect(h.toasts).toEqual([[toast, "error"]]);
    expect(h.state.branchRemote).toBeNull();
  });

  it("refuses a branch push while a commit holds the lock but lets a fetch through", async () => {
    const h = syncHarness();
    h.state.locked = true;
    await h.sync.pushBranch(other);
    expect(h.calls).toEqual([]);
    await h.sync.fetch();
    expect(h.calls.map(([name]) => name)).toEqual(["fetch_remote"]);
  });

  it("words a rejected branch push and clears both flags", async () => {
    const h = syncHarness({
      pushChanges: async () => pushed({ success: false, rejection: rejection("non-fast-forward") }),
    });
    await h.sync.pushBranch(other);
    expect(h.toasts).toEqual([
      ['Push of "topic" was rejected. Pull that branch, or switch to it to merge or rebase diverged history.', "error"],
    ]);
    expect(h.state.dialogs.pushRejection).toBeNull();
    expect(h.state.branchRemote).toBeNull();
    expect(h.state.remote).toBeNull();
  });

  it("clears the branch operation when the hook dialog is closed", async () => {
    const h = syncHarness({ pushChanges: async () => undefined });
    await h.sync.pushBranch(other);
    expect(h.toasts).toEqual([]);
    expect(h.state.branchRemote).toBeNull();
    expect(h.state.remote).toBeNull();
  });
});
