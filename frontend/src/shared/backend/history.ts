// The commit history: pages of the log, signature checks, search, and one commit's files and details.
import { type Channel, invoke } from "../../shell";
import type {
  CommitDetails,
  CommitFileItem,
  CommitHistoryItem,
  CommitHistoryRequest,
  CommitMarkers,
  CommitSearchEvent,
  CommitSearchRequest,
  CommitVerification,
  OperationResult,
} from "./types";

export const getCommitHistory = (request: CommitHistoryRequest) =>
  invoke<CommitHistoryItem[]>("get_commit_history", { request });

export const verifyCommits = (repoPath: string, hashes: string[]) =>
  invoke<CommitVerification[]>("verify_commits", { repoPath, hashes });

/** Matches arrive on `onEvent`; the search commands fail with a `CommitSearchFailure` object. */
export const startCommitSearch = (request: CommitSearchRequest, onEvent: Channel<CommitSearchEvent>) =>
  invoke<void>("start_commit_search", { request, onEvent });

export const continueCommitSearch = (sessionId: string) => invoke<void>("continue_commit_search", { sessionId });

export const cancelCommitSearch = (sessionId: string) => invoke<void>("cancel_commit_search", { sessionId });

export const getCommitMarkers = (repoPath: string) =>
  invoke<CommitMarkers>("get_commit_markers", { request: { repoPath } });

export const getCommitFiles = (repoPath: string, commitHash: string) =>
  invoke<CommitFileItem[]>("get_commit_files", { request: { repoPath, commitHash } });

export const getCommitDetails = (repoPath: string, commitHash: string) =>
  invoke<CommitDetails>("get_commit_details", { request: { repoPath, commitHash } });

export const openExternalDiff = (repoPath: string, commitHash: string, filePath: string) =>
  invoke<OperationResult>("open_external_diff", { request: { repoPath, commitHash, filePath } });

/** The author's avatar as a data URL, or null when none is found. */
export const fetchAvatar = (email: string, repoPath: string) =>
  invoke<string | null>("fetch_avatar", { email, repoPath });
