#pragma once
// The HTTP server the browser reaches at the end of a sign-in: cpp-httplib's server on 127.0.0.1, on
// a port the system chooses, serving one connection at a time on a thread of its own, one request
// per connection. Whoever owns it gives the answers as plain records; the library does the framing.
// The server stops and joins its thread when the value goes, so nothing is served after that.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace pelmor::support {

using HttpHeaderLines = std::vector<std::pair<std::string, std::string>>;

// A request the library read whole.
struct LoopbackRequest {
  std::string method;
  std::string target;  // as sent, but without a fragment: the library drops that before anyone sees it
  HttpHeaderLines headers;
  std::string peer;  // the peer's address
};

// One answer. "Content-Length" and "Connection: close" are the library's to write, and so is
// "Content-Type: text/plain" for a body whose type the headers do not name.
struct LoopbackAnswer {
  int status = 404;
  HttpHeaderLines headers;
  std::string body;
  // This answer ends the wait: every later request gets the answer for what is not served.
  bool ends_wait = false;
};

using LoopbackHandler = std::function<LoopbackAnswer(const LoopbackRequest&)>;

// Whether the target and every header line are UTF-8: a browser sends nothing else.
bool head_is_utf8(const LoopbackRequest& request);

enum class LoopbackWaitEnd { answered, limit, stopped, failed };

class LoopbackHttpServer {
 public:
  // Binds and starts serving. `handler` answers every request the library read whole; `not_served`
  // is the answer to the rest (a malformed request line, an over-long line, a head that stalled past
  // `io_timeout`). A connection that sends nothing is dropped unanswered after `io_timeout`, rounded
  // up to whole seconds, as the library counts that wait in seconds.
  static std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> start(LoopbackHandler handler,
                                                                               LoopbackAnswer not_served,
                                                                               std::chrono::milliseconds io_timeout);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Blocks until an answer ended the wait, the deadline passed, `stop` was requested, or the
  // listener failed and the server stopped by itself.
  LoopbackWaitEnd wait(std::chrono::steady_clock::time_point deadline, std::stop_token stop);

  struct State;

 private:
  LoopbackHttpServer(std::unique_ptr<State> state, std::uint16_t port);

  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
};

}  // namespace pelmor::support
