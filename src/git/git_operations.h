#pragma once
// The operations of a repository backend, in their declaration order, each with its argument, its
// reply and the way callers reach it. This one list declares the backend interface, the two
// backends and the pass-through methods of the Git service, so they cannot drift apart.
//
// PELMOR_GIT_OPERATIONS(X) calls X(route, name, Argument, Reply) once per operation. The routes:
//   service_active   a GitService method of the same name calls the backend chosen by backendMode
//   service_cli      a GitService method of the same name calls the command-line backend
//   service_custom   a GitService method of the same name, written out by hand
//   command_active   no GitService method; the command body calls the chosen backend itself
//   command_cli      no GitService method; the command body calls the command-line backend
//   progress         no caller; the command body calls the command-line backend's variant that
//                    reports hook progress
//   not_called       no caller; cloning is done by the clone command itself

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/clone_requests.h"
#include "git/records/history_replies.h"
#include "git/records/identity_replies.h"
#include "git/records/operation_results.h"
#include "git/records/patch_identity_submodule_requests.h"
#include "git/records/pull_analysis.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/status_replies.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"

// clang-format off
#define PELMOR_GIT_OPERATIONS(X) \
  X(command_active, validate_repo_path, std::string_view, OperationResult) \
  X(command_cli, get_numstat, const NumstatRequest&, NumstatResult) \
  X(not_called, clone_repo, const CloneRequest&, OperationResult) \
  X(service_custom, analyze_pull, const RepoRequest&, PullAnalysis) \
  X(progress, pull_changes, const RepoRequest&, OperationResult) \
  X(progress, pull_with_strategy, const PullStrategyRequest&, OperationResult) \
  X(progress, push_changes, const PushRequest&, PushResult) \
  X(progress, commit_changes, const CommitRequest&, OperationResult) \
  X(service_active, get_commit_message_recovery, const RepoRequest&, std::optional<CommitMessageRecovery>) \
  X(service_cli, stage_files, const StageFilesRequest&, OperationResult) \
  X(service_active, get_configured_diff_tool, const RepoRequest&, std::optional<std::string>) \
  X(service_active, open_external_diff, const ExternalDiffRequest&, OperationResult) \
  X(service_active, open_working_tree_diff, const DiffRequest&, OperationResult) \
  X(service_cli, check_patch_file, const ImportPatchRequest&, OperationResult) \
  X(service_cli, import_patch_file, const ImportPatchRequest&, OperationResult) \
  X(service_cli, export_patch_file, const ExportPatchRequest&, OperationResult) \
  X(service_cli, export_commit_patch_file, const ExportCommitPatchRequest&, OperationResult) \
  X(service_active, get_repo_status, const RepoRequest&, RepoStatus) \
  X(command_active, get_commit_history, const CommitHistoryRequest&, std::vector<CommitHistoryItem>) \
  X(service_active, get_commit_markers, const RepoRequest&, CommitMarkers) \
  X(service_active, get_commit_files, const CommitFilesRequest&, std::vector<CommitFileItem>) \
  X(service_active, get_commit_details, const CommitDetailsRequest&, CommitDetails) \
  X(service_active, get_diff, const DiffRequest&, FileDiff) \
  X(service_active, get_branches, const RepoRequest&, std::vector<BranchInfo>) \
  X(progress, create_branch, const CreateBranchRequest&, OperationResult) \
  X(service_cli, unstage_file, const FileRequest&, OperationResult) \
  X(service_cli, unstage_files, const StageFilesRequest&, OperationResult) \
  X(service_cli, unstage_all, const RepoRequest&, OperationResult) \
  X(service_cli, stage_all, const RepoRequest&, OperationResult) \
  X(service_cli, stage_hunk, const HunkStageRequest&, OperationResult) \
  X(service_cli, unstage_hunk, const HunkStageRequest&, OperationResult) \
  X(service_cli, discard_file, const FileRequest&, OperationResult) \
  X(service_cli, submodule_init, const SubmoduleActionRequest&, OperationResult) \
  X(service_cli, submodule_update, const SubmoduleActionRequest&, OperationResult) \
  X(service_cli, submodule_prepare_update, const SubmoduleActionRequest&, SubmoduleRemotePreview) \
  X(service_cli, submodule_apply_update, const SubmoduleApplyRequest&, OperationResult) \
  X(service_cli, submodule_sync, const SubmoduleActionRequest&, OperationResult) \
  X(service_cli, submodule_fetch, const SubmoduleActionRequest&, OperationResult) \
  X(service_cli, submodule_pull, const SubmoduleActionRequest&, OperationResult) \
  X(service_cli, fetch_remote, const FetchRequest&, OperationResult) \
  X(service_cli, stash, const StashPushRequest&, OperationResult) \
  X(service_active, list_stash_untracked_paths, const RepoRequest&, std::vector<std::string>) \
  X(service_active, stash_list, const RepoRequest&, std::vector<StashEntry>) \
  X(service_cli, stash_apply, const StashRequest&, OperationResult) \
  X(service_cli, stash_pop, const StashRequest&, OperationResult) \
  X(service_cli, stash_drop, const StashRequest&, OperationResult) \
  X(service_active, get_identity, const IdentityRequest&, GitIdentity) \
  X(service_cli, set_identity, const SetIdentityRequest&, OperationResult) \
  X(service_active, get_ssh_allowed_signer_status, const IdentityRequest&, SshAllowedSignerStatus) \
  X(service_cli, add_ssh_signing_key_to_allowed_signers, const IdentityRequest&, OperationResult) \
  X(service_active, get_tags, const RepoRequest&, std::vector<TagInfo>) \
  X(service_active, get_remotes, const RepoRequest&, std::vector<RemoteInfo>) \
  X(progress, switch_branch, const BranchRequest&, OperationResult) \
  X(service_cli, set_branch_upstream, const SetBranchUpstreamRequest&, OperationResult) \
  X(service_cli, delete_branch, const DeleteBranchRequest&, OperationResult) \
  X(service_cli, rename_branch, const RenameBranchRequest&, OperationResult) \
  X(service_cli, delete_tag, const DeleteTagRequest&, OperationResult) \
  X(service_cli, create_tag, const CreateTagRequest&, OperationResult) \
  X(progress, push_tag, const PushTagRequest&, OperationResult) \
  X(progress, delete_remote_tag, const DeleteRemoteTagRequest&, OperationResult) \
  X(progress, merge_branch, const MergeRequest&, MergeResult) \
  X(service_cli, merge_abort, const RepoRequest&, OperationResult) \
  X(progress, rebase_start, const RebaseRequest&, RebaseResult) \
  X(progress, rebase_continue, const RepoRequest&, RebaseResult) \
  X(service_cli, rebase_abort, const RepoRequest&, OperationResult) \
  X(service_cli, cherry_pick_start, const CherryPickRequest&, CherryPickResult) \
  X(service_cli, cherry_pick_continue, const RepoRequest&, CherryPickResult) \
  X(service_cli, cherry_pick_abort, const RepoRequest&, OperationResult) \
  X(service_cli, revert_commit_start, const RevertCommitRequest&, CherryPickResult) \
  X(service_cli, revert_continue, const RepoRequest&, CherryPickResult) \
  X(service_cli, revert_abort, const RepoRequest&, OperationResult) \
  X(service_cli, reset, const ResetRequest&, OperationResult) \
  X(progress, delete_remote_branch, const DeleteRemoteBranchRequest&, OperationResult) \
  X(service_cli, add_remote, const AddRemoteRequest&, OperationResult) \
  X(service_cli, remove_remote, const RemoveRemoteRequest&, OperationResult) \
  X(service_cli, rename_remote, const RenameRemoteRequest&, OperationResult) \
  X(service_cli, set_remote_url, const SetRemoteUrlRequest&, OperationResult) \
  X(service_cli, prune_remote, const PruneRemoteRequest&, OperationResult) \
  X(service_cli, conflict_accept_theirs, const FileRequest&, OperationResult) \
  X(service_cli, conflict_accept_ours, const FileRequest&, OperationResult) \
  X(service_cli, open_merge_tool, const FileRequest&, OperationResult)
// clang-format on

namespace pelmor::git {

enum class OperationRoute { service_active, service_cli, service_custom, command_active, command_cli, progress, not_called };

struct OperationEntry {
  std::string_view name;
  OperationRoute route;
};

#define PELMOR_GIT_OPERATION_ENTRY(route, name, Argument, Reply) OperationEntry{#name, OperationRoute::route},
// Every operation in declaration order.
inline constexpr OperationEntry git_operations[] = {PELMOR_GIT_OPERATIONS(PELMOR_GIT_OPERATION_ENTRY)};
#undef PELMOR_GIT_OPERATION_ENTRY

}  // namespace pelmor::git
