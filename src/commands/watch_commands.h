#pragma once
// watch_repo and unwatch_repo: the main window's watch of its repository's Git directory, which
// emits "git-fs-changed" to every window once a burst of changes there has settled.

#include <cstddef>
#include <expected>
#include <string>

#include "ipc/app_handle.h"
#include "ipc/command_registry.h"
#include "watcher/fs_watcher_state.h"

namespace pelmor::commands {

inline constexpr std::string_view git_fs_changed_event = "git-fs-changed";

// watch_repo {repoPath}: watches that repository instead of the one watched before. A failure leaves
// the previous watch in place.
std::expected<std::nullptr_t, std::string> watch_repo(std::string repo_path, AppHandle& app,
                                                      Managed<watcher::FsWatcherState> slot);

// unwatch_repo {}: ends the watch, if there is one. Never fails.
std::expected<std::nullptr_t, std::string> unwatch_repo(Managed<watcher::FsWatcherState> slot);

void register_watch_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
