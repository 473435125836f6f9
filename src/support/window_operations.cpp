#include "window_operations.h"

namespace pelmor::support {

std::stop_token WindowOperations::begin(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::stop_source source;
  auto [entry, inserted] = running_.try_emplace(label, source);
  if (!inserted) {
    entry->second.request_stop();
    entry->second = source;
  }
  return source.get_token();
}

void WindowOperations::cancel_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(label);
  if (found == running_.end()) return;
  found->second.request_stop();
  running_.erase(found);
}

}  // namespace pelmor::support
