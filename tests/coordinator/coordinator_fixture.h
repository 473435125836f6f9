#pragma once
// What the coordinator's tests share: a temporary folder, a clock the test sets, registry entries of
// other processes, and a peer on a raw loopback socket that says exactly what the test scripts.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "coordinator/control_messages.h"
#include "coordinator/instance_registry.h"
#include "support/loopback_socket.h"
#include "temporary_folder.h"

namespace pelmor::test {

// Unix milliseconds as the test sets them; safe from any thread.
class ManualClock {
 public:
  explicit ManualClock(std::uint64_t now) : now_(now) {}
  void set(std::uint64_t now) { now_ = now; }
  std::uint64_t operator()() const { return now_; }
  std::function<std::uint64_t()> function() {
    return [this] { return now_.load(); };
  }

 private:
  std::atomic<std::uint64_t> now_;
};

// The registry entry of an instance of another process, last seen, focused and started at `seen`.
inline coordinator::InstanceInfo other_process(std::string id, std::uint64_t seen, std::uint16_t port = 1) {
  return {.instance_id = id,
          .pid = 1,
          .port = port,
          .last_seen = seen,
          .last_focused = seen,
          .started_at = seen,
          .token = "t"};
}

// A listening socket on 127.0.0.1 that a test drives by hand.
class RawPeer {
 public:
  RawPeer() {
    auto bound = support::bind_loopback();
    if (!bound) std::abort();
    listener_ = std::move(*bound);
    port_ = *support::local_port(listener_);
  }
  std::uint16_t port() const { return port_; }

  // Waits up to `timeout` for a connection; empty when none came.
  support::Socket accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto connection = support::accept_connection(listener_, timeout);
    return connection ? std::move(*connection) : support::Socket();
  }

  // Serves one connection on a thread of its own: reads the whole request, answers `reply`, closes.
  // The future holds the request as it arrived.
  std::future<std::string> answer_once(std::string reply) {
    return std::async(std::launch::async, [this, reply = std::move(reply)] {
      auto connection = accept();
      if (!connection.is_open()) return std::string("no connection");
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      auto request = support::receive_message(connection, 1 << 16, deadline, coordinator::message_complete);
      (void)support::send_all(connection, reply, deadline);
      return request.bytes;
    });
  }

 private:
  support::Socket listener_;
  std::uint16_t port_ = 0;
};

// How exchange_raw sends its pieces.
struct RawSending {
  std::chrono::milliseconds pause{0};  // between two pieces
  bool half_close = true;              // shut the writing side after the last piece
};

// Sends raw bytes to a port, in pieces, and gives back all the peer said before it closed (or thirty
// seconds passed).
inline std::string exchange_raw(std::uint16_t port, const std::vector<std::string>& pieces, RawSending how = {}) {
  auto connection = support::connect_loopback(port, std::chrono::seconds(30));
  if (!connection) return "connect failed: " + connection.error();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(how.pause);
    if (!support::send_all(*connection, pieces[i], deadline)) return "send failed";
  }
  if (how.half_close) ::shutdown(connection->fd(), SHUT_WR);
  // Everything until the peer closes: the reply is read whole, however it is framed.
  std::string said;
  for (;;) {
    auto received = support::receive_message(*connection, 1 << 16, deadline, coordinator::message_complete);
    said += received.bytes;
    if (received.bytes.empty() || !received.error.empty()) break;
  }
  return said;
}

}  // namespace pelmor::test
