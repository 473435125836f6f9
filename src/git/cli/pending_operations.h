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

std::expected<OperationResult, GitError> clone_repo(const CloneRequest& request);
std::expected<OperationResult, GitError> pull_changes(const RepoRequest& request);
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest& request);
std::expected<PushResult, GitError> push_changes(const PushRequest& request);
std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest& request);
std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest& request);
std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest& request);
std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest& request);
std::expected<OperationResult, GitError> submodule_init(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_update(const SubmoduleActionRequest& request);
std::expected<SubmoduleRemotePreview, GitError> submodule_prepare_update(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_apply_update(const SubmoduleApplyRequest& request);
std::expected<OperationResult, GitError> submodule_sync(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_fetch(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_pull(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest& request);
std::expected<OperationResult, GitError> stash(const StashPushRequest& request);
std::expected<std::vector<StashEntry>, GitError> stash_list(const RepoRequest& request);
std::expected<OperationResult, GitError> stash_apply(const StashRequest& request);
std::expected<OperationResult, GitError> stash_pop(const StashRequest& request);
std::expected<OperationResult, GitError> stash_drop(const StashRequest& request);

}  // namespace pelmor::git
