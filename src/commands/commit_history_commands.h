#pragma once
// The command that reads a page of the history for the Log, on the command pool.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/history_replies.h"
#include "git/records/sync_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// The page the request names, its dates always those of the user's commitDateMode setting, read by
// the backend that backendMode chooses.
std::expected<std::vector<git::CommitHistoryItem>, std::string> get_commit_history(git::CommitHistoryRequest request,
                                                                                   Managed<AppState> state);

void register_commit_history_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
