/*
 * Passes the repositories named by a page on to the application handle, and answers with an empty
 * list whether or not there was something to record.
 */
#include "commands/recent_repository_commands.h"

#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<std::vector<std::string>, std::string> sync_recent_repositories(
    AppHandle& app, recent::RecentRepositoriesSyncRequest request) {
  const auto paths = recent::paths_to_record(request);
  if (paths.empty()) return std::vector<std::string>{};
  // A failed recording becomes the command's error, not an empty list.
  if (auto recorded = app.record_recent_repositories(paths); !recorded) return std::unexpected(recorded.error());
  return std::vector<std::string>{};
}

void register_recent_repository_commands(CommandRegistry& registry) {
  registry.add(bind_command("sync_recent_repositories", sync_recent_repositories));
}

}  // namespace pelmor::commands
