#pragma once
// The history's commit search: start_commit_search starts the calling window's search (ending the
// one it had) and streams its events on `onEvent`; continue_commit_search lets a paused search go
// on; cancel_commit_search ends it. All three return at once: the search runs on its own thread.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/commit_search/commit_search_manager.h"
#include "git/records/commit_search_records.h"
#include "git/records/commit_search_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// The date shown is the stored commitDateMode's.
std::expected<void, git::CommitSearchFailure> start_commit_search(CallingWindow window,
                                                                  git::CommitSearchRequest request, Channel on_event,
                                                                  Managed<AppState> state,
                                                                  Managed<git::CommitSearchManager> searches);

std::expected<void, git::CommitSearchFailure> continue_commit_search(CallingWindow window, std::string session_id,
                                                                     Managed<git::CommitSearchManager> searches);

// Succeeds also when the window's search is another one, or none: there is nothing to stop then.
std::expected<void, std::string> cancel_commit_search(CallingWindow window, std::string session_id,
                                                      Managed<git::CommitSearchManager> searches);

void register_commit_search_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
