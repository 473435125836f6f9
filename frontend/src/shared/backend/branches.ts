// Branches, tags and remotes. The operations that talk to a remote can run the pre-push hook:
// they take a progress channel and `skipHooks`, false unless retrying after a hook rejection.
import { type Channel, invoke } from "../../shell";
import type {
  AddRemoteRequest,
  BranchInfo,
  CommitProgressEvent,
  CreateBranchRequest,
  CreateTagRequest,
  GitHookAttemptResult,
  OperationResult,
  RemoteInfo,
  TagInfo,
} from "./types";

type HookProgress = Channel<CommitProgressEvent>;

export const getBranches = (repoPath: string) => invoke<BranchInfo[]>("get_branches", { request: { repoPath } });

export const switchBranch = (repoPath: string, branchName: string, onProgress: HookProgress) =>
  invoke<GitHookAttemptResult<OperationResult>>("switch_branch", { request: { repoPath, branchName }, onProgress });

export const createBranch = (request: CreateBranchRequest, onProgress: HookProgress) =>
  invoke<GitHookAttemptResult<OperationResult>>("create_branch", { request, onProgress });

/** Fails with a text beginning with PELMOR_ERROR_UNMERGED_BRANCH_DELETE for an unmerged branch. */
export const deleteBranch = (repoPath: string, branchName: string, force = false) =>
  invoke<OperationResult>("delete_branch", { request: { repoPath, branchName, force } });

export const renameBranch = (repoPath: string, oldName: string, newName: string) =>
  invoke<OperationResult>("rename_branch", { request: { repoPath, oldName, newName } });

export const deleteRemoteBranch = (
  repoPath: string,
  remote: string,
  branch: string,
  onProgress: HookProgress,
  skipHooks = false,
) =>
  invoke<GitHookAttemptResult<OperationResult>>("delete_remote_branch", {
    request: { repoPath, remote, branch },
    skipHooks,
    onProgress,
  });

export const getTags = (repoPath: string) => invoke<TagInfo[]>("get_tags", { request: { repoPath } });

export const createTag = (request: CreateTagRequest) => invoke<OperationResult>("create_tag", { request });

export const deleteTag = (repoPath: string, tagName: string) =>
  invoke<OperationResult>("delete_tag", { request: { repoPath, tagName } });

export const pushTag = (
  repoPath: string,
  remote: string,
  tagName: string,
  onProgress: HookProgress,
  skipHooks = false,
) =>
  invoke<GitHookAttemptResult<OperationResult>>("push_tag", {
    request: { repoPath, remote, tagName },
    skipHooks,
    onProgress,
  });

export const deleteRemoteTag = (
  repoPath: string,
  remote: string,
  tagName: string,
  onProgress: HookProgress,
  skipHooks = false,
) =>
  invoke<GitHookAttemptResult<OperationResult>>("delete_remote_tag", {
    request: { repoPath, remote, tagName },
    skipHooks,
    onProgress,
  });

export const getRemotes = (repoPath: string) => invoke<RemoteInfo[]>("get_remotes", { request: { repoPath } });

export const addRemote = (request: AddRemoteRequest) => invoke<OperationResult>("add_remote", { request });

export const removeRemote = (repoPath: string, name: string) =>
  invoke<OperationResult>("remove_remote", { request: { repoPath, name } });

export const renameRemote = (repoPath: string, oldName: string, newName: string) =>
  invoke<OperationResult>("rename_remote", { request: { repoPath, oldName, newName } });

export const setRemoteUrl = (repoPath: string, name: string, url: string) =>
  invoke<OperationResult>("set_remote_url", { request: { repoPath, name, url } });

export const pruneRemote = (repoPath: string, name: string) =>
  invoke<OperationResult>("prune_remote", { request: { repoPath, name } });
