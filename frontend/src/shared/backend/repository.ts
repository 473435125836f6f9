// The working copy of a repository: status, diffs, staging, discarding, committing, patches, and
// the repository itself (validation, initialisation, local copy, watching, opening it elsewhere).
import { type Channel, invoke } from "../../shell";
import type {
  CloneRequest,
  CommitAttemptResult,
  CommitMessageRecovery,
  CommitProgressEvent,
  ExportCommitPatchRequest,
  ExportPatchRequest,
  FileDiff,
  ImportPatchRequest,
  LocalCopyProgress,
  LocalCopyRequest,
  LocalCopyResult,
  NumstatResult,
  OperationResult,
  RepoOpenLocation,
  RepoOpenLocationKind,
  RepoStatus,
} from "./types";

export const getRepoStatus = (repoPath: string) => invoke<RepoStatus>("get_repo_status", { request: { repoPath } });

export const getRepoOpenLocations = () => invoke<RepoOpenLocation[]>("get_repo_open_locations");

export const openRepoLocation = (repoPath: string, kind: RepoOpenLocationKind) =>
  invoke<OperationResult>("open_repo_location", { repoPath, kind });

export const getNumstat = (repoPath: string, filePath: string, staged: boolean) =>
  invoke<NumstatResult>("get_numstat", { request: { repoPath, filePath, staged } });

export const getDiff = (repoPath: string, filePath: string, staged: boolean) =>
  invoke<FileDiff>("get_diff", { request: { repoPath, filePath, staged } });

export const openWorkingTreeDiff = (repoPath: string, filePath: string, staged: boolean) =>
  invoke<OperationResult>("open_working_tree_diff", { request: { repoPath, filePath, staged } });

export const getRepoDiffTool = (repoPath: string) =>
  invoke<string | null>("get_repo_diff_tool", { request: { repoPath } });

export const stageFiles = (repoPath: string, files: string[]) =>
  invoke<OperationResult>("stage_files", { request: { repoPath, files } });

export const stageAll = (repoPath: string) => invoke<OperationResult>("stage_all", { request: { repoPath } });

export const unstageFile = (repoPath: string, filePath: string) =>
  invoke<OperationResult>("unstage_file", { request: { repoPath, filePath } });

export const unstageFiles = (repoPath: string, files: string[]) =>
  invoke<OperationResult>("unstage_files", { request: { repoPath, files } });

export const unstageAll = (repoPath: string) => invoke<OperationResult>("unstage_all", { request: { repoPath } });

/** Stages one hunk of the unstaged diff; `hunkIndex` counts from 0 in the diff's `hunks`. */
export const stageHunk = (repoPath: string, filePath: string, hunkIndex: number) =>
  invoke<OperationResult>("stage_hunk", { request: { repoPath, filePath, hunkIndex } });

/** Unstages one hunk of the staged diff. */
export const unstageHunk = (repoPath: string, filePath: string, hunkIndex: number) =>
  invoke<OperationResult>("unstage_hunk", { request: { repoPath, filePath, hunkIndex } });

export const discardFile = (repoPath: string, filePath: string) =>
  invoke<OperationResult>("discard_file", { request: { repoPath, filePath } });

/** Commits the staged changes; `skipHooks` is true only when retrying after a hook rejection. */
export const commitChanges = (
  repoPath: string,
  message: string,
  amend: boolean,
  skipHooks: boolean,
  onProgress: Channel<CommitProgressEvent>,
) => invoke<CommitAttemptResult>("commit_changes", { request: { repoPath, message, amend, skipHooks }, onProgress });

export const getCommitMessageRecovery = (repoPath: string) =>
  invoke<CommitMessageRecovery | null>("get_commit_message_recovery", { request: { repoPath } });

export const checkPatchFile = (request: ImportPatchRequest) => invoke<OperationResult>("check_patch_file", { request });

export const importPatchFile = (request: ImportPatchRequest) =>
  invoke<OperationResult>("import_patch_file", { request });

export const exportPatchFile = (request: ExportPatchRequest) =>
  invoke<OperationResult>("export_patch_file", { request });

export const exportCommitPatchFile = (request: ExportCommitPatchRequest) =>
  invoke<OperationResult>("export_commit_patch_file", { request });

export const validateRepoPath = (repoPath: string) => invoke<OperationResult>("validate_repo_path", { repoPath });

export const getRepoDisplayName = (repoPath: string) => invoke<string | null>("get_repo_display_name", { repoPath });

export const initRepo = (repoPath: string) => invoke<OperationResult>("init_repo", { repoPath });

/** Fails with a `LocalCopyError` object. */
export const localCopyRepo = (request: LocalCopyRequest, onProgress: Channel<LocalCopyProgress>) =>
  invoke<LocalCopyResult>("local_copy_repo", { request, onProgress });

export const watchRepo = (repoPath: string) => invoke<void>("watch_repo", { repoPath });

export const unwatchRepo = () => invoke<void>("unwatch_repo");

/** Clones with git's progress lines on `onProgress`; fails with an error text. */
export const cloneRepo = (request: CloneRequest, onProgress: Channel<string>) =>
  invoke<OperationResult>("clone_repo", { request, onProgress });

/** Stops the running clone or local copy of this process. */
export const cancelClone = () => invoke<void>("cancel_clone");

export const getDefaultCloneDir = () => invoke<string>("get_default_clone_dir");

export const pathIsNonemptyDir = (path: string) => invoke<boolean>("path_is_nonempty_dir", { path });

/** The repository's index lock when no running process holds it (a git killed mid-way left it). */
export const findStaleIndexLock = (repoPath: string) =>
  invoke<string | null>("find_stale_index_lock", { request: { repoPath } });

/** Removes that lock; the back end looks again first that nothing holds it. */
export const removeStaleIndexLock = (repoPath: string) =>
  invoke<null>("remove_stale_index_lock", { request: { repoPath } });
