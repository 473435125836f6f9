#pragma once
// local_copy_repo: a copy of a repository named by a local path (or anything git clone takes) at
// a new place, either complete (a clone with its submodules, into a folder that must not exist) or
// its working files only (into a new or existing folder that keeps or gets a repository). It holds
// the slot that clones share, is stopped by cancel_clone, sends its phases on the channel and
// fails with a LocalCopyError object.

#include <expected>

#include "commands/app_state.h"
#include "git/clone_state.h"
#include "git/records/clone_requests.h"
#include "git/records/progress_records.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// Refused with nothing sent when the feature is off ("featureDisabled"), for a bad branch and
// while another clone or copy runs; the rest is checked after "preparing".
std::expected<git::LocalCopyResult, git::LocalCopyError> local_copy_repo(git::LocalCopyRequest request,
                                                                         Channel on_progress,
                                                                         Managed<git::CloneCancelFlag> cancel_flag,
                                                                         Managed<git::LocalCopyOperation> operation,
                                                                         Managed<AppState> state);

void register_local_copy_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
