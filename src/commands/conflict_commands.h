#pragma once
// The commands that settle a conflicted file: by one of its sides, on the command pool in order with
// its window's other synchronous calls, or with the user's merge tool, on the blocking pool, since
// it waits on the user.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> conflict_accept_ours(git::FileRequest request,
                                                                      Managed<AppState> state);
std::expected<git::OperationResult, std::string> conflict_accept_theirs(git::FileRequest request,
                                                                        Managed<AppState> state);
// Answers once the merge tool has been closed.
std::expected<git::OperationResult, std::string> open_merge_tool(git::FileRequest request, AppContext app);

void register_conflict_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
