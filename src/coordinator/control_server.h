#pragma once
// The control server of an instance: accepts connections on its loopback listener, reads each
// one's request on its accepting thread (a bounded number of bytes within a time-out), and serves
// those that carry the instance's token on a thread each (a few at a time), one request and one
// reply. A connection without the token never gets a thread.
//
// It frames its few bytes of HTTP over the loopback sockets of support rather than on the HTTP
// library the sign-in listeners use, because the library gives each accepted connection a worker of
// its pool from accept to close, and a worker waits out the read time-out of a peer that sends
// nothing. Any local program can open such connections faster than they time out, and the
// instance's own forwards, whose client gives up after 2 s, would queue behind them. Here one
// thread holds every unread connection without a thread each, drops the oldest when too many wait,
// and starts a thread only for a request that carries the token. Nothing of the request line is
// read: the head's end, the token's header and the body are all the protocol needs.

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
// Authorised requests acted on at once. One more is reset as soon as it has been read, unacted on,
// so that its sender can try again.
inline constexpr int max_served_connections = 8;
// Connections whose requests are still coming. One more pushes out the one that has waited
// longest, unanswered: a flood of connections that send nothing costs neither a thread each nor
// the turn of a peer that sends its request at once.
inline constexpr std::size_t max_waiting_connections = 32;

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
