// Merges, rebases, cherry-picks, reverts and resets, and settling conflicted files.
import { type Channel, invoke } from "../../shell";
import type {
  CherryPickResult,
  CommitProgressEvent,
  GitHookAttemptResult,
  MergeOptions,
  MergeResult,
  OperationResult,
  RebaseResult,
  ResetMode,
  RevertResult,
} from "./types";

type HookProgress = Channel<CommitProgressEvent>;

export const mergeBranch = (
  repoPath: string,
  branchName: string,
  options: MergeOptions,
  onProgress: HookProgress,
  skipHooks = false,
) =>
  invoke<GitHookAttemptResult<MergeResult>>("merge_branch", {
    request: { repoPath, branchName, ...options },
    skipHooks,
    onProgress,
  });

export const mergeAbort = (repoPath: string) => invoke<OperationResult>("merge_abort", { request: { repoPath } });

export const rebaseStart = (repoPath: string, onto: string, onProgress: HookProgress) =>
  invoke<GitHookAttemptResult<RebaseResult>>("rebase_start", { request: { repoPath, onto }, onProgress });

export const rebaseContinue = (repoPath: string, onProgress: HookProgress) =>
  invoke<GitHookAttemptResult<RebaseResult>>("rebase_continue", { request: { repoPath }, onProgress });

export const rebaseAbort = (repoPath: string) => invoke<OperationResult>("rebase_abort", { request: { repoPath } });

export const cherryPickStart = (repoPath: string, commitHash: string) =>
  invoke<CherryPickResult>("cherry_pick_start", { request: { repoPath, commitHash } });

export const cherryPickContinue = (repoPath: string) =>
  invoke<CherryPickResult>("cherry_pick_continue", { request: { repoPath } });

export const cherryPickAbort = (repoPath: string) =>
  invoke<OperationResult>("cherry_pick_abort", { request: { repoPath } });

export const revertCommitStart = (repoPath: string, commitHash: string) =>
  invoke<RevertResult>("revert_commit_start", { request: { repoPath, commitHash } });

export const revertContinue = (repoPath: string) => invoke<RevertResult>("revert_continue", { request: { repoPath } });

export const revertAbort = (repoPath: string) => invoke<OperationResult>("revert_abort", { request: { repoPath } });

export const reset = (repoPath: string, target: string, mode: ResetMode) =>
  invoke<OperationResult>("reset", { request: { repoPath, target, mode } });

export const conflictAcceptTheirs = (repoPath: string, filePath: string) =>
  invoke<OperationResult>("conflict_accept_theirs", { request: { repoPath, filePath } });

export const conflictAcceptOurs = (repoPath: string, filePath: string) =>
  invoke<OperationResult>("conflict_accept_ours", { request: { repoPath, filePath } });

export const openMergeTool = (repoPath: string, filePath: string) =>
  invoke<OperationResult>("open_merge_tool", { request: { repoPath, filePath } });
