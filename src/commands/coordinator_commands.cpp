/*
 * Turns a page's request for another window into the start of a new program instance.
 */
#include "commands/coordinator_commands.h"

#include "coordinator/new_instance.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<std::nullptr_t, std::string> open_repo_in_new_window(std::string path) {
  if (auto spawned = coordinator::spawn_new_instance_open_repo(path); !spawned)
    return std::unexpected(std::move(spawned.error()));
  // Null says only that the spawn reported no error, not that the repository has opened.
  return nullptr;
}

void register_coordinator_commands(CommandRegistry& registry) {
  registry.add(bind_command("open_repo_in_new_window", open_repo_in_new_window));
}

}  // namespace pelmor::commands
