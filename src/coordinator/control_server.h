#pragma once
// The control server of an instance: accepts connections on its loopback listener and serves each
// on a thread of its own (a few at a time), one request and one reply, acting on a command only when
// the request carries the instance's token.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "coordinator/control_messages.h"
#include "support/loopback_socket.h"

namespace pelmor::coordinator {

// The control protocol's connections are the loopback sockets of support.
using support::accept_connection;
using support::bind_loopback;
using support::connect_loopback;
using support::finish_connection;
using support::local_port;
using support::make_non_blocking;
using support::receive_message;
using support::refuse_connection;
using support::send_all;
using support::Socket;

// What the instance made of a command: the reply's status (200 for success) and message.
struct CommandOutcome {
  int status = 200;
  std::string message;
};

// Acts on a command that passed the token check; called on the connection's thread.
using CommandHandler = std::function<CommandOutcome(const CoordinatorCommand&)>;

// The most a request may take, and how long a connection may take to send it whole.
inline constexpr std::size_t max_request_bytes = 8192;
inline constexpr std::chrono::seconds request_read_timeout{2};
// Connections served at once. One more is closed as soon as it is accepted, unread, so that a flood
// of connections costs neither a thread each nor more than one read time-out of waiting: a slot
// comes free at the latest when its connection's time-out ends.
inline constexpr int max_served_connections = 8;

class ControlServer {
 public:
  // Starts accepting on the listener (bound, listening and non-blocking). Fails when the thread
  // cannot be started.
  static std::expected<std::unique_ptr<ControlServer>, std::string> start(Socket listener, std::string token,
                                                                          CommandHandler handler);
  // Stops accepting and waits for the connections being served.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // What the accepting thread and the connection threads share.
  struct Shared;

 private:
  explicit ControlServer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
  std::jthread accepting_;
};

}  // namespace pelmor::coordinator
