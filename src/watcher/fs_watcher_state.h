#pragma once
// The one repository watch of the process: empty, or the watch of the repository open in the main
// window. Dropping it ends the watch and its threads.

#include <memory>
#include <mutex>
#include <string_view>

#include "watcher/repository_watch.h"

namespace pelmor::watcher {

struct FsWatcherState {
  static constexpr std::string_view managed_name = "FsWatcherState";
  std::mutex mutex;
  std::unique_ptr<RepositoryWatch> watch;
};

}  // namespace pelmor::watcher
