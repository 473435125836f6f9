#pragma once
// The commands that act on one submodule of the open repository: initialise, update to the
// recorded commit, prepare and apply an update to the remote branch, synchronise the URL, fetch
// and pull. They run on the task pool and always on the command-line backend.

#include <expected>
#include <string>

#include "git/records/operation_results.h"
#include "git/records/status_replies.h"
#include "git/records/submodule_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> submodule_init(git::SubmoduleActionRequest request, AppContext app);
std::expected<git::OperationResult, std::string> submodule_update(git::SubmoduleActionRequest request, AppContext app);
std::expected<git::SubmoduleRemotePreview, std::string> submodule_prepare_update(git::SubmoduleActionRequest request,
                                                                                 AppContext app);
std::expected<git::OperationResult, std::string> submodule_apply_update(git::SubmoduleApplyRequest request,
                                                                        AppContext app);
std::expected<git::OperationResult, std::string> submodule_sync(git::SubmoduleActionRequest request, AppContext app);
std::expected<git::OperationResult, std::string> submodule_fetch(git::SubmoduleActionRequest request, AppContext app);
std::expected<git::OperationResult, std::string> submodule_pull(git::SubmoduleActionRequest request, AppContext app);

void register_submodule_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
