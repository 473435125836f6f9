#pragma once
// The commands of the stash view: the stash list and the untracked files a stash may take, read on
// the task pool; a new stash, also on the task pool; applying, popping and dropping an entry on
// the main thread.

#include <expected>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/reference_replies.h"
#include "git/records/stash_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<std::vector<git::StashEntry>, std::string> stash_list(git::RepoRequest request, AppContext app);
std::expected<std::vector<std::string>, std::string> list_stash_untracked_paths(git::RepoRequest request,
                                                                                AppContext app);
std::expected<git::OperationResult, std::string> stash(git::StashPushRequest request, AppContext app);
std::expected<git::MergeResult, std::string> stash_apply(git::StashRequest request, Managed<AppState> state);
std::expected<git::MergeResult, std::string> stash_pop(git::StashRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> stash_drop(git::StashRequest request, Managed<AppState> state);

void register_stash_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
