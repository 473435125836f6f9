#pragma once
// The branch commands: the list read through the backend that backendMode chooses; every change
// runs git. Creating and switching a branch and deleting a branch on a remote run on the task pool
// with the page following Git's hooks on its progress channel (a refusing hook is a reply, not a
// failure); the other changes run on the main thread.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

using BranchHookAttempt = git::GitHookAttemptResult<git::OperationResult>;

std::expected<std::vector<git::BranchInfo>, std::string> get_branches(git::RepoRequest request, AppContext app);

std::expected<BranchHookAttempt, std::string> create_branch(git::CreateBranchRequest request, Channel on_progress,
                                                            AppContext app);
std::expected<BranchHookAttempt, std::string> switch_branch(git::BranchRequest request, Channel on_progress,
                                                            AppContext app);
std::expected<BranchHookAttempt, std::string> delete_remote_branch(git::DeleteRemoteBranchRequest request,
                                                                   bool skip_hooks, Channel on_progress,
                                                                   AppContext app);

std::expected<git::OperationResult, std::string> rename_branch(git::RenameBranchRequest request,
                                                               Managed<AppState> state);
std::expected<git::OperationResult, std::string> delete_branch(git::DeleteBranchRequest request,
                                                               Managed<AppState> state);
std::expected<git::OperationResult, std::string> set_branch_upstream(git::SetBranchUpstreamRequest request,
                                                                     Managed<AppState> state);

void register_branch_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
