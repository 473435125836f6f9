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

}  // namespace pelmor::git
