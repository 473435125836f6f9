/*
 * Stands in for the application in command tests: it opens no windows and records the events,
 * recent repositories and folders that commands pass to it. Commands may call it from other
 * threads, so the records sit behind one mutex and are handed out as copies. A test can wait on
 * the event log and then read the events, or set a failure text to see how a command handles a
 * refusal.
 */
#pragma once
// An application handle without windows that keeps what the commands ask of it.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "event_log.h"
#include "ipc/app_handle.h"

namespace pelmor::test {

class FakeApp final : public AppHandle {
 public:
  struct Event {
    std::string name;
    std::string payload;
    // Empty when the event was emitted without a label, which keeps that case apart from an empty
    // label.
    std::optional<std::string> label;
  };

  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                  std::optional<std::string_view> label) override {
    {
      // The lock ends with this block, before the log is told. The event is already stored by
      // then, so a test that the log wakes finds it and doesn't have to wait for the mutex.
      std::lock_guard lock(mutex_);
      events_.push_back(
          {std::string(event), payload.dump(), label ? std::optional<std::string>(*label) : std::nullopt});
    }
    emitted.record();
  }
  std::expected<void, std::string> record_recent_repositories(const std::vector<std::string>& paths) override {
    std::lock_guard lock(mutex_);
    // The call is recorded even when it is about to fail, so a test can check both what was asked
    // and how the failure was handled.
    recorded_.push_back(paths);
    if (recording_failure) return std::unexpected(*recording_failure);
    return {};
  }

  std::expected<void, std::string> open_folder_with_default_handler(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    opened_folders_.push_back(folder);
    if (opener_failure) return std::unexpected(*opener_failure);
    return {};
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::filesystem::path> opened_folders() {
    std::lock_guard lock(mutex_);
    return opened_folders_;
  }
  std::vector<std::vector<std::string>> recorded() {
    std::lock_guard lock(mutex_);
    return recorded_;
  }

  EventLog emitted;
  // The two failure texts are read by the calls above but have no locked setter, so a test has to
  // set them before a command can be running on another thread.
  std::optional<std::string> recording_failure;
  std::optional<std::string> opener_failure;

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::vector<std::string>> recorded_;
  std::vector<std::filesystem::path> opened_folders_;
};

}  // namespace pelmor::test
