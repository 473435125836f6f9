/*
 * Sorts the changes below a Git directory into index and other, and leaves it to a debouncer to
 * say when a burst is over. The recursive watcher's handler drops irrelevant events and passes the
 * rest to changed(), which sets a flag and then notifies the debouncer. The debouncer calls
 * settled(), which takes both flags and decides whether to report. The flags are all the two
 * threads share here, under one mutex.
 */
#include "watcher/repository_watch.h"

#include <utility>
#include <variant>

#include "watcher/change_filter.h"
#include "watcher/git_directory.h"
#include "watcher/own_writes.h"

namespace pelmor::watcher {

// `index_` is built from the member, not the parameter, which has been moved from by then; this
// relies on `git_directory_` being declared first.
RepositoryWatch::RepositoryWatch(std::filesystem::path git_directory, std::function<void()> on_settled,
                                 DebounceClock& clock)
    : git_directory_(std::move(git_directory)),
      index_(git_directory_ / "index"),
      on_settled_(std::move(on_settled)),
      debouncer_(settle_time, [this] { settled(); }, clock) {}

void RepositoryWatch::changed(const std::filesystem::path& path) {
  {
    std::lock_guard lock(burst_mutex_);
    if (path == index_) {
      index_changed_ = true;
    } else {
      other_changed_ = true;
    }
  }
  debouncer_.notify();
}

void RepositoryWatch::settled() {
  bool only_index = false;
  {
    std::lock_guard lock(burst_mutex_);
    only_index = index_changed_ && !other_changed_;
    // Read and cleared under one lock, so a change that arrives later counts for the next burst.
    index_changed_ = other_changed_ = false;
  }
  // Runs with the mutex released, so changed() is not held up by the check or the callback.
  if (only_index && is_own_write(index_)) return;
  on_settled_();
}

std::expected<std::unique_ptr<RepositoryWatch>, std::string> RepositoryWatch::start(std::string_view repo_path,
                                                                                    std::function<void()> on_settled,
                                                                                    DebounceClock& clock) {
  auto git_directory = find_git_directory(repo_path);
  if (!git_directory) return std::unexpected(std::move(git_directory.error()));
  // The handler keeps this raw pointer, which stays valid because the object lives on the heap and
  // `watcher_` is destroyed before the other members.
  std::unique_ptr<RepositoryWatch> watch(new RepositoryWatch(std::move(*git_directory), std::move(on_settled), clock));
  // Errors while running (a folder created later that cannot be watched) have nowhere to go.
  auto watcher = RecursiveWatcher::start(watch->git_directory_, [watch = watch.get()](const WatchResult& result) {
    const auto* event = std::get_if<WatchEvent>(&result);
    if (event != nullptr && is_relevant_change(*event, watch->git_directory_)) watch->changed(event->path);
  });
  if (!watcher) return std::unexpected(std::move(watcher.error()));
  watch->watcher_ = std::move(*watcher);
  return watch;
}

}  // namespace pelmor::watcher
