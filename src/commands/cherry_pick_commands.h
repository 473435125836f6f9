#pragma once
// The cherry-pick commands: start, continue and abort a cherry-pick, on the command pool. A stop on
// conflicts is a reply.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::CherryPickResult, std::string> cherry_pick_start(git::CherryPickRequest request, AppContext app);
std::expected<git::CherryPickResult, std::string> cherry_pick_continue(git::RepoRequest request, AppContext app);
std::expected<git::OperationResult, std::string> cherry_pick_abort(git::RepoRequest request, AppContext app);

void register_cherry_pick_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
