#pragma once
// The reset command: moves the current branch to a target in one of the three modes, on the command
// pool in order with its window's other synchronous calls.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> reset(git::ResetRequest request, Managed<AppState> state);

void register_reset_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
