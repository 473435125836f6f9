#pragma once
// Background operations that belong to one window (commit searches, signing-key listings): each is
// registered under its window's label, so that closing the window stops them. Safe from any thread.

#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace pelmor::support {

class WindowOperations {
 public:
  // Registers a new operation of the window; a previous one of the same window is stopped. The
  // operation watches the token.
  std::stop_token begin(const std::string& label);
  // Stops and forgets the window's operation, if any.
  void cancel_window(std::string_view label);

 private:
  std::mutex mutex_;
  std::map<std::string, std::stop_source, std::less<>> running_;
};

}  // namespace pelmor::support
