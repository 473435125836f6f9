#include "commands/watch_commands.h"

#include <memory>
#include <mutex>
#include <utility>

#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<std::nullptr_t, std::string> watch_repo(std::string repo_path, AppHandle& app,
                                                      Managed<watcher::FsWatcherState> slot) {
  auto watch = watcher::RepositoryWatch::start(repo_path, [&app] { app.emit_event(git_fs_changed_event, nullptr); });
  if (!watch) return std::unexpected(std::move(watch.error()));
  std::unique_ptr<watcher::RepositoryWatch> previous;
  {
    std::lock_guard lock(slot.value.mutex);
    previous = std::exchange(slot.value.watch, std::move(*watch));
  }
  // Ends the previous watch before the reply: nothing of the old repository is emitted after it.
  previous.reset();
  return nullptr;
}

std::expected<std::nullptr_t, std::string> unwatch_repo(Managed<watcher::FsWatcherState> slot) {
  std::unique_ptr<watcher::RepositoryWatch> previous;
  {
    std::lock_guard lock(slot.value.mutex);
    previous = std::move(slot.value.watch);
  }
  // The watch ends here, with the lock already released.
  return nullptr;
}

void register_watch_commands(CommandRegistry& registry) {
  registry.add(bind_command("watch_repo", watch_repo));
  registry.add(bind_command("unwatch_repo", unwatch_repo));
}

}  // namespace pelmor::commands
