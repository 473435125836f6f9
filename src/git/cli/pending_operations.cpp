#include "pending_operations.h"

#include <string_view>

#include "git/input_checks.h"

namespace pelmor::git {

namespace {

GitError not_implemented(std::string_view operation) {
  return io_error(std::string(operation) + " is not implemented in this version");
}

}  // namespace

std::expected<PullAnalysis, GitError> build_pull_analysis(const std::filesystem::path&) {
  return std::unexpected(not_implemented("build_pull_analysis"));
}

std::expected<PullAnalysis, GitError> analyze_pull(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(repository.error());
  return build_pull_analysis(*repository);
}

// Stand-ins, one line each, until each operation's body lands.
// clang-format off
std::expected<OperationResult, GitError> pull_changes(const RepoRequest&) { return std::unexpected(not_implemented("pull_changes")); }
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest&) { return std::unexpected(not_implemented("pull_with_strategy")); }
std::expected<PushResult, GitError> push_changes(const PushRequest&) { return std::unexpected(not_implemented("push_changes")); }
std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest&) { return std::unexpected(not_implemented("check_patch_file")); }
std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest&) { return std::unexpected(not_implemented("import_patch_file")); }
std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest&) { return std::unexpected(not_implemented("export_patch_file")); }
std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest&) { return std::unexpected(not_implemented("export_commit_patch_file")); }
std::expected<OperationResult, GitError> create_branch(const CreateBranchRequest&) { return std::unexpected(not_implemented("create_branch")); }
std::expected<OperationResult, GitError> submodule_init(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_init")); }
std::expected<OperationResult, GitError> submodule_update(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_update")); }
std::expected<SubmoduleRemotePreview, GitError> submodule_prepare_update(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_prepare_update")); }
std::expected<OperationResult, GitError> submodule_apply_update(const SubmoduleApplyRequest&) { return std::unexpected(not_implemented("submodule_apply_update")); }
std::expected<OperationResult, GitError> submodule_sync(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_sync")); }
std::expected<OperationResult, GitError> submodule_fetch(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_fetch")); }
std::expected<OperationResult, GitError> submodule_pull(const SubmoduleActionRequest&) { return std::unexpected(not_implemented("submodule_pull")); }
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest&) { return std::unexpected(not_implemented("fetch_remote")); }
std::expected<OperationResult, GitError> stash(const StashPushRequest&) { return std::unexpected(not_implemented("stash")); }
std::expected<std::vector<StashEntry>, GitError> stash_list(const RepoRequest&) { return std::unexpected(not_implemented("stash_list")); }
std::expected<OperationResult, GitError> stash_apply(const StashRequest&) { return std::unexpected(not_implemented("stash_apply")); }
std::expected<OperationResult, GitError> stash_pop(const StashRequest&) { return std::unexpected(not_implemented("stash_pop")); }
std::expected<OperationResult, GitError> stash_drop(const StashRequest&) { return std::unexpected(not_implemented("stash_drop")); }
std::expected<OperationResult, GitError> switch_branch(const BranchRequest&) { return std::unexpected(not_implemented("switch_branch")); }
std::expected<OperationResult, GitError> set_branch_upstream(const SetBranchUpstreamRequest&) { return std::unexpected(not_implemented("set_branch_upstream")); }
std::expected<OperationResult, GitError> delete_branch(const DeleteBranchRequest&) { return std::unexpected(not_implemented("delete_branch")); }
std::expected<OperationResult, GitError> rename_branch(const RenameBranchRequest&) { return std::unexpected(not_implemented("rename_branch")); }
std::expected<OperationResult, GitError> delete_tag(const DeleteTagRequest&) { return std::unexpected(not_implemented("delete_tag")); }
std::expected<OperationResult, GitError> create_tag(const CreateTagRequest&) { return std::unexpected(not_implemented("create_tag")); }
std::expected<OperationResult, GitError> push_tag(const PushTagRequest&) { return std::unexpected(not_implemented("push_tag")); }
std::expected<OperationResult, GitError> delete_remote_tag(const DeleteRemoteTagRequest&) { return std::unexpected(not_implemented("delete_remote_tag")); }
std::expected<MergeResult, GitError> merge_branch(const MergeRequest&) { return std::unexpected(not_implemented("merge_branch")); }
std::expected<OperationResult, GitError> merge_abort(const RepoRequest&) { return std::unexpected(not_implemented("merge_abort")); }
std::expected<RebaseResult, GitError> rebase_start(const RebaseRequest&) { return std::unexpected(not_implemented("rebase_start")); }
std::expected<RebaseResult, GitError> rebase_continue(const RepoRequest&) { return std::unexpected(not_implemented("rebase_continue")); }
std::expected<OperationResult, GitError> rebase_abort(const RepoRequest&) { return std::unexpected(not_implemented("rebase_abort")); }
std::expected<CherryPickResult, GitError> cherry_pick_start(const CherryPickRequest&) { return std::unexpected(not_implemented("cherry_pick_start")); }
std::expected<CherryPickResult, GitError> cherry_pick_continue(const RepoRequest&) { return std::unexpected(not_implemented("cherry_pick_continue")); }
std::expected<OperationResult, GitError> cherry_pick_abort(const RepoRequest&) { return std::unexpected(not_implemented("cherry_pick_abort")); }
std::expected<CherryPickResult, GitError> revert_commit_start(const RevertCommitRequest&) { return std::unexpected(not_implemented("revert_commit_start")); }
std::expected<CherryPickResult, GitError> revert_continue(const RepoRequest&) { return std::unexpected(not_implemented("revert_continue")); }
std::expected<OperationResult, GitError> revert_abort(const RepoRequest&) { return std::unexpected(not_implemented("revert_abort")); }
std::expected<OperationResult, GitError> reset(const ResetRequest&) { return std::unexpected(not_implemented("reset")); }
std::expected<OperationResult, GitError> delete_remote_branch(const DeleteRemoteBranchRequest&) { return std::unexpected(not_implemented("delete_remote_branch")); }
std::expected<OperationResult, GitError> add_remote(const AddRemoteRequest&) { return std::unexpected(not_implemented("add_remote")); }
std::expected<OperationResult, GitError> remove_remote(const RemoveRemoteRequest&) { return std::unexpected(not_implemented("remove_remote")); }
std::expected<OperationResult, GitError> rename_remote(const RenameRemoteRequest&) { return std::unexpected(not_implemented("rename_remote")); }
std::expected<OperationResult, GitError> set_remote_url(const SetRemoteUrlRequest&) { return std::unexpected(not_implemented("set_remote_url")); }
std::expected<OperationResult, GitError> prune_remote(const PruneRemoteRequest&) { return std::unexpected(not_implemented("prune_remote")); }
// clang-format on

}  // namespace pelmor::git
