#include "gix_git_handler.h"

#include "branches.h"
#include "clone.h"
#include "commit_details.h"
#include "commit_history.h"
#include "commit_markers.h"
#include "delegation.h"
#include "diff_tool.h"
#include "git/cli/cli_git_handler.h"
#include "git/input_checks.h"
#include "git/cli/pending_operations.h"
#include "git/cli/untracked_paths.h"
#include "remotes.h"
#include "repository_validation.h"
#include "tags.h"
#include "working_tree_status.h"

namespace pelmor::git {

namespace {

const CliGitHandler command_line;

// The argument and reply of an operation, read off its declaration.
template <class Member>
struct OperationTypes;
template <class Reply, class Argument>
struct OperationTypes<Reply (GixGitHandler::*)(Argument) const> {
  using reply = Reply;
  using argument = Argument;
};

}  // namespace

#define PELMOR_GIX_OPERATION(name)                                           \
  OperationTypes<decltype(&GixGitHandler::name)>::reply GixGitHandler::name( \
      OperationTypes<decltype(&GixGitHandler::name)>::argument request) const

// One operation handed to the command line in the way `kind` of delegation.h says.
#define PELMOR_GIX_DELEGATED(kind, name)                                         \
  PELMOR_GIX_OPERATION(name) {                                                   \
    return inprocess::kind(request, [&] { return command_line.name(request); }); \
  }

// Read in process, by this folder's readers.
PELMOR_GIX_OPERATION(validate_repo_path) { return inprocess::validate_repo_path(request); }
PELMOR_GIX_OPERATION(clone_repo) { return inprocess::clone_repo(request); }
PELMOR_GIX_OPERATION(get_configured_diff_tool) { return inprocess::get_configured_diff_tool(request); }
PELMOR_GIX_OPERATION(get_repo_status) { return inprocess::get_repo_status(request); }
PELMOR_GIX_OPERATION(get_commit_history) { return inprocess::get_commit_history(request); }
PELMOR_GIX_OPERATION(get_commit_markers) { return inprocess::get_commit_markers(request); }
PELMOR_GIX_OPERATION(get_commit_details) { return inprocess::get_commit_details(request); }
PELMOR_GIX_OPERATION(get_branches) { return inprocess::get_branches(request); }
PELMOR_GIX_OPERATION(get_tags) { return inprocess::get_tags(request); }
PELMOR_GIX_OPERATION(get_remotes) { return inprocess::get_remotes(request); }

// Guarded, with the command line's work done here on the checked path, as its own operation does.
PELMOR_GIX_OPERATION(analyze_pull) {
  return inprocess::guarded(request, [&]() -> std::expected<PullAnalysis, GitError> {
    auto repository = normalise_repo_path(request.repo_path);
    if (!repository) return std::unexpected(std::move(repository.error()));
    return build_pull_analysis(*repository);
  });
}
PELMOR_GIX_OPERATION(list_stash_untracked_paths) {
  return inprocess::guarded(request, [&]() -> std::expected<std::vector<std::string>, GitError> {
    auto repository = normalise_repo_path(request.repo_path);
    if (!repository) return std::unexpected(std::move(repository.error()));
    return untracked_paths(*repository);
  });
}

PELMOR_GIX_DELEGATED(direct, get_numstat)
PELMOR_GIX_DELEGATED(direct, create_branch)
PELMOR_GIX_DELEGATED(direct, get_identity)
PELMOR_GIX_DELEGATED(direct, switch_branch)
PELMOR_GIX_DELEGATED(direct, delete_branch)
PELMOR_GIX_DELEGATED(direct, rename_branch)
PELMOR_GIX_DELEGATED(direct, delete_tag)
PELMOR_GIX_DELEGATED(direct, create_tag)
PELMOR_GIX_DELEGATED(direct, push_tag)
PELMOR_GIX_DELEGATED(direct, delete_remote_tag)
PELMOR_GIX_DELEGATED(direct, merge_branch)
PELMOR_GIX_DELEGATED(direct, merge_abort)
PELMOR_GIX_DELEGATED(direct, rebase_start)
PELMOR_GIX_DELEGATED(direct, rebase_continue)
PELMOR_GIX_DELEGATED(direct, rebase_abort)
PELMOR_GIX_DELEGATED(direct, cherry_pick_start)
PELMOR_GIX_DELEGATED(direct, cherry_pick_continue)
PELMOR_GIX_DELEGATED(direct, cherry_pick_abort)
PELMOR_GIX_DELEGATED(direct, delete_remote_branch)
PELMOR_GIX_DELEGATED(direct, add_remote)
PELMOR_GIX_DELEGATED(direct, remove_remote)
PELMOR_GIX_DELEGATED(direct, rename_remote)
PELMOR_GIX_DELEGATED(direct, set_remote_url)
PELMOR_GIX_DELEGATED(direct, prune_remote)
PELMOR_GIX_DELEGATED(direct, conflict_accept_theirs)
PELMOR_GIX_DELEGATED(direct, conflict_accept_ours)
PELMOR_GIX_DELEGATED(direct, open_merge_tool)

PELMOR_GIX_DELEGATED(guarded, get_commit_message_recovery)
PELMOR_GIX_DELEGATED(guarded, get_commit_files)
PELMOR_GIX_DELEGATED(guarded, get_diff)
PELMOR_GIX_DELEGATED(guarded, submodule_prepare_update)
PELMOR_GIX_DELEGATED(guarded, submodule_apply_update)
PELMOR_GIX_DELEGATED(guarded, stash_list)
PELMOR_GIX_DELEGATED(guarded, get_ssh_allowed_signer_status)
PELMOR_GIX_DELEGATED(guarded, revert_commit_start)
PELMOR_GIX_DELEGATED(guarded, revert_continue)

PELMOR_GIX_DELEGATED(guarded_relabelled, pull_changes)
PELMOR_GIX_DELEGATED(guarded_relabelled, pull_with_strategy)
PELMOR_GIX_DELEGATED(guarded_relabelled, push_changes)
PELMOR_GIX_DELEGATED(guarded_relabelled, commit_changes)
PELMOR_GIX_DELEGATED(guarded_relabelled, stage_files)
PELMOR_GIX_DELEGATED(guarded_relabelled, open_external_diff)
PELMOR_GIX_DELEGATED(guarded_relabelled, open_working_tree_diff)
PELMOR_GIX_DELEGATED(guarded_relabelled, check_patch_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, import_patch_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, export_patch_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, export_commit_patch_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, unstage_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, unstage_files)
PELMOR_GIX_DELEGATED(guarded_relabelled, unstage_all)
PELMOR_GIX_DELEGATED(guarded_relabelled, stage_all)
PELMOR_GIX_DELEGATED(guarded_relabelled, stage_hunk)
PELMOR_GIX_DELEGATED(guarded_relabelled, unstage_hunk)
PELMOR_GIX_DELEGATED(guarded_relabelled, discard_file)
PELMOR_GIX_DELEGATED(guarded_relabelled, submodule_init)
PELMOR_GIX_DELEGATED(guarded_relabelled, submodule_update)
PELMOR_GIX_DELEGATED(guarded_relabelled, submodule_sync)
PELMOR_GIX_DELEGATED(guarded_relabelled, submodule_fetch)
PELMOR_GIX_DELEGATED(guarded_relabelled, submodule_pull)
PELMOR_GIX_DELEGATED(guarded_relabelled, fetch_remote)
PELMOR_GIX_DELEGATED(guarded_relabelled, stash)
PELMOR_GIX_DELEGATED(guarded_relabelled, stash_apply)
PELMOR_GIX_DELEGATED(guarded_relabelled, stash_pop)
PELMOR_GIX_DELEGATED(guarded_relabelled, stash_drop)
PELMOR_GIX_DELEGATED(guarded_relabelled, add_ssh_signing_key_to_allowed_signers)
PELMOR_GIX_DELEGATED(guarded_relabelled, set_branch_upstream)
PELMOR_GIX_DELEGATED(guarded_relabelled, revert_abort)
PELMOR_GIX_DELEGATED(guarded_relabelled, reset)

PELMOR_GIX_DELEGATED(relabelled, set_identity)

#undef PELMOR_GIX_DELEGATED
#undef PELMOR_GIX_OPERATION

}  // namespace pelmor::git
