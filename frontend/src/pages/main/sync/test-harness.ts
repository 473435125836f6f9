import i18n from "../../../shared/i18n";
import type { BranchInfo, OperationResult, PullAnalysis, PushResult } from "../../../shared/backend/types";
import type { BranchRemoteOperation } from "../model/activity";
import type { PushAction } from "../model/derived";
import { createSyncController, type RemoteOperation, type SyncDeps, type SyncDialogs } from "./sync-controller";

export const ok = (message = "done"): OperationResult => ({
  message,
  output: null,
  repoPath: "/repo",
  backendUsed: "git-cli",
});

export const analysis = (state: PullAnalysis["state"], message = `state ${state}`): PullAnalysis => ({
  repoPath: "/repo",
  currentBranch: "main",
  upstreamBranch: "origin/main",
  ahead: 1,
  behind: 2,
  hasWorkingTreeChanges: false,
  hasStagedChanges: false,
  mergeInProgress: false,
  rebaseInProgress: false,
  cherryPickInProgress: false,
  revertInProgress: false,
  state,
  recommendedAction: "none",
  message,
});

export const pushed = (change: Partial<PushResult> = {}): PushResult => ({
  success: true,
  message: "pushed",
  output: null,
  repoPath: "/repo",
  backendUsed: "git-cli",
  rejection: null,
  ...change,
});

export const branch = (change: Partial<BranchInfo> = {}): BranchInfo => ({
  name: "main",
  isCurrent: true,
  isRemote: false,
  upstream: "origin/main",
  upstreamStatus: "tracked",
  ahead: 0,
  behind: 0,
  ...change,
});

/** A sync controller over recording fakes; each command answers from `replies` or succeeds. */
export function syncHarness(overrides: Partial<SyncDeps> = {}) {
  const fixed = i18n.getFixedT("en");
  const toasts: ([string, string] | [string, string, object])[] = [];
  const entries: { level: string; message: string; backend: string; details: string | null }[] = [];
  const calls: [string, unknown][] = [];
  const state = {
    remote: null as RemoteOperation | null,
    branchRemote: null as BranchRemoteOperation | null,
    dialogs: { divergentPullAnalysis: null, pushRejection: null, upstreamDialog: null } as SyncDialogs,
    current: branch() as BranchInfo | null,
    pushAction: "push" as PushAction,
    pending: false,
    locked: false,
    submodule: false,
    fetchAttempts: 0,
    refreshes: 0,
    forcePushCleared: 0,
  };
  const deps: SyncDeps = {
    t: (key, options) => fixed(key, options),
    showToast: (message, type, options) => toasts.push(options ? [message, type, options] : [message, type]),
    log: (level, message, backend, details) => entries.push({ level, message, backend, details: details ?? null }),
    repoPath: () => "/repo",
    isMutationBlocked: () => state.submodule,
    isBranchMutationBlocked: () => state.locked,
    currentBranch: () => state.current,
    remoteNames: () => ["origin"],
    pushAction: () => state.pushAction,
    pushTooltip: () => undefined,
    forceWithLeasePending: () => state.pending,
    pushFollowTags: () => false,
    remoteOperation: () => state.remote,
    setRemoteOperation: (operation) => (state.remote = operation),
    branchRemoteOperation: () => state.branchRemote,
    setBranchRemoteOperation: (operation) => (state.branchRemote = operation),
    dialogs: () => state.dialogs,
    setDialogs: (change) => (state.dialogs = { ...state.dialogs, ...change }),
    refreshAll: async () => {
      state.refreshes += 1;
    },
    onForcePushComplete: () => {
      state.forcePushCleared += 1;
      state.pending = false;
    },
    onFetchAttemptComplete: () => (state.fetchAttempts += 1),
    fetchRemote: async (repoPath, remote) => {
      calls.push(["fetch_remote", { repoPath, remote }]);
      return ok("fetched");
    },
    autoFetchRemote: async (repoPath) => {
      calls.push(["auto_fetch_remote", { repoPath }]);
      return ok("fetched");
    },
    analyzePull: async () => {
      calls.push(["analyze_pull", null]);
      return analysis("up_to_date");
    },
    pullBranch: async (_repoPath, branchName) => {
      calls.push(["pull_branch", branchName]);
      return { state: "updated", backendUsed: "git-cli" };
    },
    setBranchUpstream: async (_repoPath, branchName, remote, remoteBranch) => {
      calls.push(["set_branch_upstream", { branchName, remote, remoteBranch }]);
      return ok();
    },
    pushChanges: async (request) => {
      calls.push(["push_changes", request]);
      return pushed();
    },
    pullWithStrategy: async (_repoPath, strategy) => {
      calls.push(["pull_with_strategy", strategy]);
      return ok("pulled");
    },
    now: () => 1000,
    setTimer: (run, ms) => {
      const timer = setTimeout(run, ms);
      return () => clearTimeout(timer);
    },
    ...overrides,
  };
  return { sync: createSyncController(deps), deps, state, toasts, entries, calls };
}
