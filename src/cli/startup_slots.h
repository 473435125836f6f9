#pragma once
// The two shared slots that hold a start-up request until a page takes it. Each value is handed
// out at most once; a new value replaces one not yet taken. Safe from any thread.

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/startup_action.h"

namespace pelmor::cli {

template <typename T>
class HandOutSlot {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // The value, leaving the slot empty; nothing when it is empty.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

// The command line's action, filled once at start-up, taken by the main window's page; and why
// the process runs without the other instances, when it could not join them.
struct StartupState {
  static constexpr std::string_view managed_name = "StartupState";
  HandOutSlot<ShellStartupAction> action;
  HandOutSlot<CoordinationNotice> coordination_notice;
};

// Options for the clone window, filled whenever a page or another instance opens it with options.
struct PendingCloneWindowOptions {
  static constexpr std::string_view managed_name = "PendingCloneWindowOptions";
  HandOutSlot<CloneWindowStartupOptions> options;
};

}  // namespace pelmor::cli
