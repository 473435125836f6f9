#pragma once
// The remote commands: the list read through the backend that backendMode chooses; every change
// runs git on the main thread.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<std::vector<git::RemoteInfo>, std::string> get_remotes(git::RepoRequest request, AppContext app);

std::expected<git::OperationResult, std::string> add_remote(git::AddRemoteRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> remove_remote(git::RemoveRemoteRequest request,
                                                               Managed<AppState> state);
std::expected<git::OperationResult, std::string> rename_remote(git::RenameRemoteRequest request,
                                                               Managed<AppState> state);
std::expected<git::OperationResult, std::string> set_remote_url(git::SetRemoteUrlRequest request,
                                                                Managed<AppState> state);
// Contacts the remote from the main thread.
std::expected<git::OperationResult, std::string> prune_remote(git::PruneRemoteRequest request, Managed<AppState> state);

void register_remote_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
