#pragma once
// commit_changes: records the staged changes (or amends the head commit) while the page follows the
// hooks on its progress channel; a refusing hook is a reply, not a failure.
// get_commit_message_recovery: the message an earlier commit attempt left behind, if any.

#include <expected>
#include <optional>
#include <string>

#include "app_state.h"
#include "git/records/history_replies.h"
#include "git/records/hook_outcomes.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// Always through git, whatever backendMode says; signing follows the repository's commit.gpgsign.
// Closing the main window ends the run, its hooks with it.
std::expected<git::CommitAttemptResult, std::string> commit_changes(git::CommitRequest request, Channel on_progress,
                                                                    AppContext app);

std::expected<std::optional<git::CommitMessageRecovery>, std::string> get_commit_message_recovery(
    git::RepoRequest request, Managed<AppState> state);

void register_commit_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
