#pragma once
// Background operations that belong to one window (commit searches, signing-key listings): each is
// registered under its window's label with the identifier its page gave it, so that closing the
// window, or a newer operation of the window, stops it. Safe from any thread.

#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace pelmor::support {

class WindowOperations {
 public:
  // Registers a new operation of the window; a previous one of the same window is stopped and
  // forgotten. The operation watches the token.
  std::stop_token begin(const std::string& label, std::string request_id = {});
  // Forgets the window's operation when it is still the one of `request_id`: a newer one stays.
  void finish(std::string_view label, std::string_view request_id);
  // Stops the window's operation when it is the one of `request_id`; it stays registered until it
  // finishes.
  void cancel(std::string_view label, std::string_view request_id);
  // Stops and forgets the window's operation, if any.
  void cancel_window(std::string_view label);

 private:
  struct Running {
    std::string request_id;
    std::stop_source stop;
  };

  std::mutex mutex_;
  std::map<std::string, Running, std::less<>> running_;
};

}  // namespace pelmor::support
