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
std::expected<OperationResult, GitError> clone_repo(const CloneRequest&) { return std::unexpected(not_implemented("clone_repo")); }
std::expected<OperationResult, GitError> pull_changes(const RepoRequest&) { return std::unexpected(not_implemented("pull_changes")); }
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest&) { return std::unexpected(not_implemented("pull_with_strategy")); }
std::expected<PushResult, GitError> push_changes(const PushRequest&) { return std::unexpected(not_implemented("push_changes")); }
std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest&) { return std::unexpected(not_implemented("check_patch_file")); }
std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest&) { return std::unexpected(not_implemented("import_patch_file")); }
std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest&) { return std::unexpected(not_implemented("export_patch_file")); }
std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest&) { return std::unexpected(not_implemented("export_commit_patch_file")); }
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
// clang-format on

}  // namespace pelmor::git
