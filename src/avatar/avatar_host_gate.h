#pragma once
// The servers the avatar sources ask, as the look-ups share them. A server that let a request time
// out or could not be reached at all is left alone for a while: every request to it meanwhile fails
// at once, so that a server that accepts connections and never answers costs each author nothing
// after the first wait. And no server has more than a few requests under way at a time, so that a
// silent one holds a handful of threads and not one per author.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/http_client.h"

namespace pelmor::avatar {

struct AvatarHostGateOptions {
  std::size_t requests_per_host = 2;
  std::chrono::steady_clock::duration back_off = std::chrono::minutes(5);
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// What a request held back by the gate fails with.
inline constexpr std::string_view host_resting_text = "the server failed a moment ago and is left alone for now";

class AvatarHostGate {
 public:
  explicit AvatarHostGate(AvatarHostGateOptions options = {});
  AvatarHostGate(const AvatarHostGate&) = delete;
  AvatarHostGate& operator=(const AvatarHostGate&) = delete;

  // Sends the request through the client, unless its host failed within the back-off; while the
  // host has its share of requests under way, waits for one of them to end. A time-out or a server
  // not reached (no name, refused, no route) starts the host's back-off; any answer ends it.
  std::expected<support::HttpResponse, std::string> send(const support::HttpClient& client,
                                                         const support::HttpRequest& request);

  // Whether requests to the host (a name in any letter case) fail at once now.
  bool resting(std::string_view host) const;
  // Forgets every failure: the next request to each host goes out again.
  void forget_failures();

 private:
  struct Host {
    std::size_t under_way = 0;
    std::optional<std::chrono::steady_clock::time_point> failed_at;
  };
  bool resting(const Host& host) const;  // called with the lock held

  AvatarHostGateOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host, std::less<>> hosts_;  // by lower-case name
};

}  // namespace pelmor::avatar
