#pragma once
// The one clone or local copy a process runs at a time: the flag that stops it and its slot.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

namespace pelmor::git {

// Set to stop the running clone or local copy, which polls it.
struct CloneCancelFlag {
  static constexpr std::string_view managed_name = "CloneCancelFlag";
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The slot of the one clone or local copy that may run at a time.
struct LocalCopyOperation {
  static constexpr std::string_view managed_name = "LocalCopyOperation";
  std::mutex mutex;
  bool running = false;
};

}  // namespace pelmor::git
