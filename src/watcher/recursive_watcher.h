#pragma once
// A recursive watch of one folder tree on inotify: every folder below the root is watched, folders
// created or moved in later are added as they appear, symbolic links are never followed, and each
// change is handed to a handler on the watcher's own reader thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace pelmor::watcher {

// One change the kernel reported.
struct WatchEvent {
  std::filesystem::path path;  // the file or folder that changed; empty when `overflowed`
  // The kernel's queue of changes overflowed and some were lost, which ones is unknown. The watcher
  // has looked for folders it missed meanwhile and watches them now.
  bool overflowed = false;
};

// Something the watcher could not do while running, such as watching a folder created later.
struct WatchError {
  std::string text;
};

using WatchResult = std::variant<WatchEvent, WatchError>;
using WatchHandler = std::function<void(const WatchResult&)>;

class RecursiveWatcher {
 public:
  // Watches `root` (a folder, which may itself be reached through a symbolic link) and every folder
  // below it, then starts the reader thread that calls `handler`. Fails, watching nothing, when any
  // folder of the tree cannot be watched, for example because the system's limit of watches is
  // reached; a folder that disappears while the tree is walked is no failure.
  static std::expected<std::unique_ptr<RecursiveWatcher>, std::string> start(const std::filesystem::path& root,
                                                                             WatchHandler handler);

  // Stops and joins the reader thread and releases the kernel's watch: the handler is not running
  // and is never called again once this returns.
  ~RecursiveWatcher();
  RecursiveWatcher(const RecursiveWatcher&) = delete;
  RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

  struct State;

 private:
  explicit RecursiveWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pelmor::watcher
