#pragma once
// The watch of one open repository: its Git directory is watched recursively, lock files and object
// writes are dropped, and once a burst of changes has been quiet for 400 ms `on_settled` is called,
// once per burst, on a thread of the watch's own. A burst that only wrote the index, which is then
// still as this program's own last write of it left it (own_writes.h), calls nothing: the command
// that wrote it refreshes for itself.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "watcher/debounce_clock.h"
#include "watcher/debouncer.h"
#include "watcher/recursive_watcher.h"

namespace pelmor::watcher {

inline constexpr std::chrono::milliseconds settle_time{400};

class RepositoryWatch {
 public:
  // Fails with "No .git directory found in " and `repo_path` when it has no Git directory (see
  // find_git_directory), or with the watcher's text when the directory cannot be watched whole.
  // The settling time is `clock`'s, which must outlive the watch.
  static std::expected<std::unique_ptr<RepositoryWatch>, std::string> start(
      std::string_view repo_path, std::function<void()> on_settled, DebounceClock& clock = steady_debounce_clock());

  // Stops both threads before it returns: `on_settled` is not running and is never called again.
  ~RepositoryWatch() = default;

  const std::filesystem::path& git_directory() const { return git_directory_; }

 private:
  RepositoryWatch(std::filesystem::path git_directory, std::function<void()> on_settled, DebounceClock& clock);
  void changed(const std::filesystem::path& path);
  void settled();

  std::filesystem::path git_directory_;
  std::filesystem::path index_;
  std::function<void()> on_settled_;
  // What the burst under way changed, guarded by `burst_mutex_`.
  std::mutex burst_mutex_;
  bool index_changed_ = false;
  bool other_changed_ = false;
  Debouncer debouncer_;
  // Goes first, so no change reaches the debouncer while it stops.
  std::unique_ptr<RecursiveWatcher> watcher_;
};

}  // namespace pelmor::watcher
