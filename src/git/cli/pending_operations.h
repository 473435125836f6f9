#pragma once
// The operations of the command-line backend that this version cannot carry out yet. Each fails
// with an I/O error naming it, so a caller gets a clear answer instead of a wrong one.

#include <expected>
#include <filesystem>

#include "git/git_error.h"
#include "git/git_operations.h"

namespace pelmor::git {

// The pull analysis of a repository whose path has been checked.
std::expected<PullAnalysis, GitError> build_pull_analysis(const std::filesystem::path& repository);
// build_pull_analysis of the request's repository.
std::expected<PullAnalysis, GitError> analyze_pull(const RepoRequest& request);

std::expected<OperationResult, GitError> pull_changes(const RepoRequest& request);
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest& request);
std::expected<PushResult, GitError> push_changes(const PushRequest& request);
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest& request);
std::expected<MergeResult, GitError> merge_branch(const MergeRequest& request);
std::expected<OperationResult, GitError> merge_abort(const RepoRequest& request);
std::expected<RebaseResult, GitError> rebase_start(const RebaseRequest& request);
std::expected<RebaseResult, GitError> rebase_continue(const RepoRequest& request);
std::expected<OperationResult, GitError> rebase_abort(const RepoRequest& request);
std::expected<CherryPickResult, GitError> cherry_pick_start(const CherryPickRequest& request);
std::expected<CherryPickResult, GitError> cherry_pick_continue(const RepoRequest& request);
std::expected<OperationResult, GitError> cherry_pick_abort(const RepoRequest& request);
std::expected<CherryPickResult, GitError> revert_commit_start(const RevertCommitRequest& request);
std::expected<CherryPickResult, GitError> revert_continue(const RepoRequest& request);
std::expected<OperationResult, GitError> revert_abort(const RepoRequest& request);
std::expected<OperationResult, GitError> reset(const ResetRequest& request);

}  // namespace pelmor::git
