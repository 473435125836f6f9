// The records the Git commands take and answer, with the back end's camelCase keys. A `?` key may
// be absent; `| null` means the back end writes null.

/** Who did the work: the in-process reader, the git executable, or the reader with a fallback. */
export type BackendUsed = "gix" | "git-cli" | "gix+cli-fallback";

export type GitErrorCategory =
  | "auth"
  | "network"
  | "non-fast-forward"
  | "no-upstream"
  | "upstream-missing"
  | "conflict-in-progress"
  | "index-lock"
  | "repo-state"
  | "unmerged-branch-delete"
  | "invalid-input"
  | "tool-unavailable"
  | "permission"
  | "remote-missing"
  | "other";

export interface InterpretedGitError {
  category: GitErrorCategory;
  summary: string;
  suggestedActions: string[];
  /** From 0 to 1. */
  confidence: number;
  backend: "git-cli" | "gix";
  rawMessage: string;
  /** The operation that failed, such as "push". */
  operation: string | null;
}

/** The common reply of a repository operation. */
export interface OperationResult {
  message: string;
  output: string | null;
  repoPath: string | null;
  backendUsed: BackendUsed | string;
  interpretedError?: InterpretedGitError;
}

export interface MergeResult extends OperationResult {
  success: boolean;
  hasConflicts: boolean;
  conflictedFiles: string[];
}

export type CherryPickResult = MergeResult;
export type RevertResult = MergeResult;

export interface RebaseResult extends MergeResult {
  rebaseInProgress: boolean;
}

export type PushFailureKind = "non-fast-forward" | "no-upstream" | "upstream-missing" | "auth" | "network" | "other";

export interface PushRejection {
  repoPath: string;
  kind: PushFailureKind;
  message: string;
  currentBranch: string | null;
  upstreamBranch: string | null;
  suggestedNextActions: string[];
}

export interface PushResult {
  success: boolean;
  message: string;
  output: string | null;
  repoPath: string | null;
  backendUsed: BackendUsed | string;
  interpretedError?: InterpretedGitError;
  rejection: PushRejection | null;
}

// Hooks

export interface GitHookFailure {
  hookName: string;
  exitStatus: number | null;
  output: string | null;
  outputTruncated: boolean;
  bypassSupported: boolean;
}

export type GitHookAttemptResult<T> =
  | { status: "completed"; result: T; hookWarning: GitHookFailure | null; outputTruncated: boolean }
  | ({ status: "hookRejected" } & GitHookFailure);

export type CommitAttemptResult =
  | { status: "committed"; result: OperationResult; outputTruncated: boolean }
  | ({ status: "hookRejected" } & GitHookFailure);

/** One message on the progress channel of an operation that can run Git hooks. */
export type CommitProgressEvent =
  | { event: "output"; stream: "stdout" | "stderr"; text: string; truncated: boolean }
  | { event: "hookStarted"; hookName: string }
  | { event: "hookFinished"; hookName: string; exitStatus: number | null };

// Working copy

export type FileEntryKind = "file" | "directory" | "submodule";

export interface FileStatusItem {
  path: string;
  status: string;
  additions: number | null;
  deletions: number | null;
  kind: FileEntryKind;
}

export interface UnversionedItem {
  path: string;
  kind: "file" | "directory";
}

export interface ConflictFileItem {
  path: string;
  conflictType: string;
}

export interface MarkedFile {
  path: string;
  /** The marker lines git's check finds. */
  markers: number;
}

export type SubmoduleState =
  "clean" | "uninitialised" | "missing" | "dirty" | "outOfSync" | "conflict" | "syncRequired";

export interface SubmoduleStatus {
  path: string;
  name: string;
  configuredUrl: string | null;
  localUrl: string | null;
  branch: string | null;
  currentBranch: string | null;
  expectedCommit: string | null;
  parentHeadCommit: string | null;
  checkedOutCommit: string | null;
  stagedGitlink: boolean;
  unstagedGitlink: boolean;
  upstreamBranch: string | null;
  initialised: boolean;
  missing: boolean;
  dirty: boolean;
  outOfSync: boolean;
  syncRequired: boolean;
  state: SubmoduleState;
}

export interface RepoStatus {
  changedFiles: FileStatusItem[];
  stagedFiles: FileStatusItem[];
  unversionedFiles: string[];
  unversionedItems: UnversionedItem[];
  submodules: SubmoduleStatus[];
  conflictedFiles: ConflictFileItem[];
  /** Staged as resolved while they still hold conflict markers: unresolved for the window. */
  markedFiles: MarkedFile[];
  /** Begins with "detached@" while HEAD is detached. */
  currentBranch: string | null;
  detachedHead: boolean;
  shallow: boolean;
  mergeInProgress: boolean;
  mergeHeadBranch: string | null;
  mergeMessage: string | null;
  rebaseInProgress: boolean;
  /** The commit the rebase replays onto, by its short id. */
  rebaseOnto: string | null;
  /** The branch being rebased, as git names it; null for a rebase of a detached HEAD. */
  rebaseBranch: string | null;
  /** `git am` stopped on a patch; it is ended with git am's own --continue, --skip or --abort. */
  amInProgress: boolean;
  cherryPickInProgress: boolean;
  cherryPickHead: string | null;
  revertInProgress: boolean;
  revertHead: string | null;
}

export interface DiffLine {
  kind: "add" | "remove" | "context";
  content: string;
  oldLineNo: number | null;
  newLineNo: number | null;
  /** The line ends the file without a line feed. */
  noNewlineAtEnd?: boolean;
  /** The line ends in a carriage return, which `content` leaves out. */
  carriageReturn?: boolean;
}

export interface DiffHunk {
  header: string;
  lines: DiffLine[];
}

export interface FileDiff {
  filePath: string;
  hunks: DiffHunk[];
  isBinary: boolean;
  lineEnding: "lf" | "crlf" | "mixed" | "unknown";
  detectedFileType: string | null;
  /** Set when the change is too large to show: the file's size in bytes. */
  tooLargeBytes?: number;
}

export interface NumstatResult {
  filePath: string;
  additions: number;
  deletions: number;
}

export interface CommitMessageRecovery {
  message: string;
  updatedAt: number;
}

export interface ImportPatchRequest {
  repoPath: string;
  patchPath: string;
  threeWay?: boolean;
}

export type ExportPatchScope = "staged" | "unstaged" | "all" | "selected";

export interface ExportPatchRequest {
  repoPath: string;
  patchPath: string;
  scope: ExportPatchScope;
  /** Used by the "selected" scope only. */
  files?: { path: string; staged: boolean }[];
}

export interface ExportCommitPatchRequest {
  repoPath: string;
  patchPath: string;
  commitHashes: string[];
}

export type RepoOpenLocationKind = "fileExplorer" | "terminal" | "gitBash";

export interface RepoOpenLocation {
  kind: RepoOpenLocationKind;
  label: string;
  fallbackLabel: string;
  iconDataUrl: string | null;
}

export type ExternalDiffTool = "Other" | "Meld" | "Kompare" | "WinMerge" | "VsCode" | "VsCodium";

// History and search

export type CommitLogScope = "currentCheckout" | "allRefs";

export type SignatureStatus =
  | "none"
  | "signed"
  | "verified"
  | "unknownTrust"
  | "expiredSignature"
  | "expiredKey"
  | "revokedKey"
  | "unknownKey"
  | "bad";

export interface CommitRefDecoration {
  name: string;
  kind: "localBranch" | "remoteBranch" | "tag";
}

export interface CommitHistoryItem {
  hash: string;
  shortHash: string;
  author: string;
  authorEmail: string;
  date: string;
  message: string;
  parentHashes: string[];
  refDecorations: CommitRefDecoration[];
  signatureStatus: SignatureStatus;
  keyType: "gpg" | "ssh" | null;
}

export interface CommitHistoryRequest {
  repoPath: string;
  limit?: number;
  afterHash?: string;
  offset?: number;
  /** Absent: "AuthorDate". */
  commitDateMode?: "AuthorDate" | "CommitterDate";
  scope: CommitLogScope;
  topoOrder: boolean;
}

export interface CommitVerification {
  hash: string;
  status: SignatureStatus;
  signer: string | null;
  fingerprint: string | null;
}

export interface CommitSearchRequest {
  repoPath: string;
  query: string;
  sessionId: string;
  scope: CommitLogScope;
  topoOrder: boolean;
}

/** The error value of the search commands and of a failed search stream. */
export interface CommitSearchFailure {
  code:
    | "COMMIT_SEARCH_INVALID_REQUEST"
    | "COMMIT_SEARCH_SESSION_MISSING"
    | "COMMIT_SEARCH_START_FAILED"
    | "COMMIT_SEARCH_READ_FAILED"
    | "COMMIT_SEARCH_PARSE_FAILED"
    | "COMMIT_SEARCH_GIT_FAILED";
  details: string;
}

export interface CommitSearchEvent {
  sessionId: string;
  commits: CommitHistoryItem[];
  scannedCount: number;
  status: "scanning" | "paused" | "complete" | "error";
  error?: CommitSearchFailure;
}

export interface CommitMarkers {
  localHead: string | null;
  upstreamHead: string | null;
  upstreamRef: string | null;
  /** HEAD's whole message, trimmed. */
  localHeadMessage: string | null;
}

export interface CommitFileItem {
  path: string;
  status: string;
}

export interface CommitDetails {
  hash: string;
  author: string;
  authorEmail: string;
  authorDate: string;
  committer: string;
  committerEmail: string;
  committerDate: string;
  body: string;
  parentHashes: string[];
  tags: string[];
  trailers: { key: string; value: string }[];
}

// Branches, tags and remotes

export interface BranchInfo {
  name: string;
  isCurrent: boolean;
  isRemote: boolean;
  upstream: string | null;
  upstreamStatus: "tracked" | "none" | "missing";
  ahead: number;
  behind: number;
}

export interface TagInfo {
  name: string;
  hash: string;
  /** An annotated tag's message. */
  message: string | null;
}

export interface RemoteInfo {
  name: string;
  url: string;
}

export interface CreateBranchRequest {
  repoPath: string;
  branchName: string;
  baseRef?: string;
  checkoutAfterCreation: boolean;
  trackRemote: boolean;
  matchTrackingBranch: boolean;
}

export interface CreateTagRequest {
  repoPath: string;
  tagName: string;
  /** Present and not blank: an annotated tag. */
  message?: string;
  /** Absent or blank: the current head. */
  target?: string;
}

export interface AddRemoteRequest {
  repoPath: string;
  name: string;
  url: string;
}

// Sync

export interface PushRequest {
  repoPath: string;
  branchName?: string;
  remote?: string;
  remoteBranch?: string;
  setUpstream: boolean;
  forceWithLease: boolean;
  pushFollowTags: boolean;
}

export type PullStrategy = "ff-only" | "rebase" | "merge";

export type PullState =
  | "up_to_date"
  | "behind_only"
  | "ahead_only"
  | "divergent"
  | "no_upstream"
  | "detached_head"
  | "blocked_dirty_worktree"
  | "operation_in_progress";

export interface PullAnalysis {
  repoPath: string;
  currentBranch: string | null;
  upstreamBranch: string | null;
  ahead: number;
  behind: number;
  hasWorkingTreeChanges: boolean;
  hasStagedChanges: boolean;
  mergeInProgress: boolean;
  rebaseInProgress: boolean;
  cherryPickInProgress: boolean;
  revertInProgress: boolean;
  state: PullState;
  recommendedAction: "none" | "ff-only-pull" | "push" | "rebase" | "merge";
  /** A sentence the main window shows unchanged. */
  message: string;
}

export interface BranchPullResult {
  state: "updated" | "up-to-date" | "ahead-only";
  backendUsed: BackendUsed | string;
}

// Stashes and the sequencer

export interface StashEntry {
  index: number;
  message: string;
  shortHash: string;
}

export interface StashPushRequest {
  repoPath: string;
  message?: string;
  includeUntracked: boolean;
  /** Empty: every change. */
  paths: string[];
}

/** What a merge may add to its request besides the repository and the branch. */
export interface MergeOptions {
  noFf?: boolean;
  ffOnly?: boolean;
  message?: string;
}

export type ResetMode = "soft" | "mixed" | "hard";

// Identity and signing

export type IdentityScope = "Local" | "Global" | "local" | "global";

export interface GitIdentity {
  name: string | null;
  email: string | null;
  signingKey: string | null;
  signingFormat: string | null;
  sshKeyPath: string | null;
  commitSigningEnabled: boolean | null;
}

export type IdentityField = "name" | "email" | "signingKey" | "signingFormat" | "sshKeyPath" | "commitSigningEnabled";

export interface SetIdentityRequest {
  repoPath: string;
  scope: IdentityScope;
  name?: string;
  email?: string;
  signingKey?: string;
  signingFormat?: string;
  sshKeyPath?: string;
  commitSigningEnabled?: boolean;
  clearFields?: IdentityField[];
}

export interface IdentitySigningContextRequest {
  repoPath: string;
  scope: IdentityScope;
  signingFormat?: string | null;
  clearSigningFormat?: boolean;
}

export interface IdentitySigningContext {
  format: string;
}

export type SshAllowedSignerReason =
  | "notSsh"
  | "missingSigningKey"
  | "missingEmail"
  | "missingAllowedSignersFile"
  | "untrustedSigningKey"
  | "trusted"
  | "unresolvedSigningKey";

export interface SshAllowedSignerStatus {
  setupNeeded: boolean;
  targetPath: string | null;
  blockingReason: string | null;
  allowedSignersConfigured: boolean;
  allowedSignersExists: boolean;
  signingKeyPresent: boolean;
  signingKeyTrusted: boolean;
  resolvedPublicKeyFingerprint: string | null;
  /** Always set by this system's readers. */
  reason: SshAllowedSignerReason | null;
}

export interface GpgSigningKey {
  fingerprint: string;
  userIds: string[];
  expiresAt: number | null;
  hardwareBacked: boolean;
}

// Submodules

export interface SubmoduleActionRequest {
  repoPath: string;
  path: string;
  recursive?: boolean;
}

export interface SubmoduleRemotePreview {
  repoPath: string;
  path: string;
  recursive: boolean;
  remote: string;
  branch: string;
  currentCommit: string | null;
  indexCommit: string | null;
  parentHeadCommit: string | null;
  targetCommit: string;
  alreadyCheckedOut: boolean;
  willDetachHead: boolean;
  configurationToken: string;
}

/** The preview handed back to apply it: every field but the two the page only shows. */
export type SubmoduleApplyRequest = Omit<SubmoduleRemotePreview, "alreadyCheckedOut" | "willDetachHead">;

// Clone and local copy

export type LocalCopyMode = "completeRepository" | "filesOnly";
export type LocalCopyDestinationMode = "deleteExisting" | "dropOnTop";

export interface CloneRequest {
  repoUrl: string;
  destination: string;
  /** Left out when empty. */
  branch?: string;
}

export interface LocalCopyRequest {
  source: string;
  destination: string;
  copyMode: LocalCopyMode;
  destinationMode: LocalCopyDestinationMode;
  branch?: string;
}

export interface LocalCopyResult {
  destinationPath: string;
  backend: string;
  warning: { code: "backupCleanupFailed"; path: string | null; detail: string | null } | null;
}

export type LocalCopyProgress =
  | {
      kind: "phase";
      phase: "preparing" | "scanning" | "cloning" | "copying" | "initialising" | "finalising" | "rollingBack";
    }
  | { kind: "externalOutput"; line: string };

/** The error value of `local_copy_repo`. */
export interface LocalCopyError {
  code:
    | "busy"
    | "invalidSource"
    | "overlappingPaths"
    | "invalidDestination"
    | "invalidBranch"
    | "destinationExists"
    | "destinationChanged"
    | "bareRepository"
    | "externalWorktree"
    | "submoduleUnavailable"
    | "symlinkFailure"
    | "unsupportedFileType"
    | "gitFailure"
    | "filesystemFailure"
    | "cancelled"
    | "rollbackFailure"
    | "featureDisabled";
  path: string | null;
  detail: string | null;
}
