// Exchanging commits with remotes: fetch, pull, push and upstream tracking.
import { type Channel, invoke } from "../../shell";
import type {
  BranchPullResult,
  CommitProgressEvent,
  GitHookAttemptResult,
  OperationResult,
  PullAnalysis,
  PullStrategy,
  PushRequest,
  PushResult,
} from "./types";

/** Without a remote, git fetches from its default one. */
export const fetchRemote = (repoPath: string, remote?: string) =>
  invoke<OperationResult>("fetch_remote", { request: remote === undefined ? { repoPath } : { repoPath, remote } });

/** The fetch the window starts by itself: the back end runs it as a read. */
export const autoFetchRemote = (repoPath: string) =>
  invoke<OperationResult>("auto_fetch_remote", { request: { repoPath } });

/** Moves a branch that is not checked out forward to its upstream. */
export const pullBranch = (repoPath: string, branchName: string) =>
  invoke<BranchPullResult>("pull_branch", { request: { repoPath, branchName } });

export const analyzePull = (repoPath: string) => invoke<PullAnalysis>("analyze_pull", { request: { repoPath } });

export const pullWithStrategy = (
  repoPath: string,
  strategy: PullStrategy,
  onProgress: Channel<CommitProgressEvent>,
  skipHooks = false,
) =>
  invoke<GitHookAttemptResult<OperationResult>>("pull_with_strategy", {
    request: { repoPath, strategy },
    skipHooks,
    onProgress,
  });

export const pushChanges = (request: PushRequest, onProgress: Channel<CommitProgressEvent>, skipHooks = false) =>
  invoke<GitHookAttemptResult<PushResult>>("push_changes", { request, skipHooks, onProgress });

export const setBranchUpstream = (repoPath: string, branchName: string, remote: string, remoteBranch: string) =>
  invoke<OperationResult>("set_branch_upstream", { request: { repoPath, branchName, remote, remoteBranch } });
