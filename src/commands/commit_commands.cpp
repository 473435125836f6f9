#include "commands/commit_commands.h"

#include "commands/progress_forwarding.h"
#include "commands/repository_command_support.h"
#include "git/cli/commit.h"
#include "git/commit_run_manager.h"

namespace pelmor::commands {

std::expected<git::CommitAttemptResult, std::string> commit_changes(git::CommitRequest request, Channel on_progress,
                                                                    AppContext app) {
  auto runs = app.state<git::CommitRunManager>();
  if (!runs) return std::unexpected(std::move(runs.error()));
  // Only the main window commits; closing it ends a hook that would otherwise hold the program.
  const std::stop_token stop = runs->get().commits->begin("main");
  // The callback and with it the channel are released when the commit and its output readers are
  // done, before the reply: every record reaches the page ahead of it.
  return with_error_text(git::commit_changes_with_progress(request, forward_progress_to(std::move(on_progress)), stop));
}

std::expected<std::optional<git::CommitMessageRecovery>, std::string> get_commit_message_recovery(
    git::RepoRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->get_commit_message_recovery(request));
}

void register_commit_commands(CommandRegistry& registry) {
  registry.add(bind_command("commit_changes", commit_changes));
  registry.add(bind_command("get_commit_message_recovery", get_commit_message_recovery));
}

}  // namespace pelmor::commands
