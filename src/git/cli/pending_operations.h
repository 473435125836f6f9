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
std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest& request);
std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest& request);
std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest& request);
std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest& request);
std::expected<OperationResult, GitError> create_branch(const CreateBranchRequest& request);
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
std::expected<OperationResult, GitError> switch_branch(const BranchRequest& request);
std::expected<OperationResult, GitError> set_branch_upstream(const SetBranchUpstreamRequest& request);
std::expected<OperationResult, GitError> delete_branch(const DeleteBranchRequest& request);
std::expected<OperationResult, GitError> rename_branch(const RenameBranchRequest& request);
std::expected<OperationResult, GitError> delete_tag(const DeleteTagRequest& request);
std::expected<OperationResult, GitError> create_tag(const CreateTagRequest& request);
std::expected<OperationResult, GitError> push_tag(const PushTagRequest& request);
std::expected<OperationResult, GitError> delete_remote_tag(const DeleteRemoteTagRequest& request);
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
std::expected<OperationResult, GitError> delete_remote_branch(const DeleteRemoteBranchRequest& request);
std::expected<OperationResult, GitError> add_remote(const AddRemoteRequest& request);
std::expected<OperationResult, GitError> remove_remote(const RemoveRemoteRequest& request);
std::expected<OperationResult, GitError> rename_remote(const RenameRemoteRequest& request);
std::expected<OperationResult, GitError> set_remote_url(const SetRemoteUrlRequest& request);
std::expected<OperationResult, GitError> prune_remote(const PruneRemoteRequest& request);

}  // namespace pelmor::git
