#pragma once
// The revert commands: start, continue and abort the revert of a commit, on the command pool. A
// stop on conflicts is a reply, in the cherry-pick's record.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::CherryPickResult, std::string> revert_commit_start(git::RevertCommitRequest request, AppContext app);
std::expected<git::CherryPickResult, std::string> revert_continue(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> revert_abort(git::RepoRequest request, AppContext app);

void register_revert_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
