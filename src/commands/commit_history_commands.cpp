/*
 * Reads a page of commit history by adding the stored date setting to the request and passing it
 * to the active read handler.
 */
#include "commands/commit_history_commands.h"

#include "commands/repository_command_support.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

std::expected<std::vector<git::CommitHistoryItem>, std::string> get_commit_history(git::CommitHistoryRequest request,
                                                                                   Managed<AppState> state) {
  // Replaces whatever date mode the request carried. The setting is read on each call, so a change
  // applies from the next page read.
  request.commit_date_mode = state.value.settings()->get_settings().commit_date_mode;
  return with_error_text(state.value.git->active_read_handler()->get_commit_history(request));
}

void register_commit_history_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_commit_history", get_commit_history));
}

}  // namespace pelmor::commands
