/*
 * Keeps at most one running operation per window label, under one mutex, and stops it through its
 * stop source. The request id lets a late call from a replaced operation pass without effect.
 */
#include "window_operations.h"

#include <utility>

namespace pelmor::support {

std::stop_token WindowOperations::begin(const std::string& label, std::string request_id) {
  std::lock_guard lock(mutex_);
  Running started{.request_id = std::move(request_id), .stop = {}};
  std::stop_token token = started.stop.get_token();
  // The copy made here shares its stop state with `started`, so the token belongs to the stored
  // entry either way.
  auto [entry, inserted] = running_.try_emplace(label, started);
  if (!inserted) {
    // Stop comes before the overwrite: dropping a stop source does not signal its tokens.
    entry->second.stop.request_stop();
    entry->second = std::move(started);
  }
  return token;
}

void WindowOperations::finish(std::string_view label, std::string_view request_id) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(label);
  if (found != running_.end() && found->second.request_id == request_id) running_.erase(found);
}

void WindowOperations::cancel(std::string_view label, std::string_view request_id) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(label);
  if (found != running_.end() && found->second.request_id == request_id) found->second.stop.request_stop();
}

void WindowOperations::cancel_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(label);
  if (found == running_.end()) return;
  found->second.stop.request_stop();
  running_.erase(found);
}

}  // namespace pelmor::support
