#pragma once
// TCP on 127.0.0.1 for the control protocol between instances, its server and its client, with every
// wait bounded: sockets are non-blocking and each step waits in poll() until its deadline. Errors
// are the system's texts.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pelmor::support {

using Deadline = std::chrono::steady_clock::time_point;

// An open socket; closed when the value goes away.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A listener bound to 127.0.0.1 on a port the system chooses.
std::expected<Socket, std::string> bind_loopback();
std::expected<void, std::string> make_non_blocking(const Socket& socket);
std::expected<std::uint16_t, std::string> local_port(const Socket& socket);

// Waits up to `timeout` for a connection and takes it; an empty socket when none came. The
// connection is non-blocking.
std::expected<Socket, std::string> accept_connection(const Socket& listener, std::chrono::milliseconds timeout);

// Connects to 127.0.0.1:port, waiting up to `timeout`; the connection is non-blocking.
std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// Writes every byte by the deadline.
std::expected<void, std::string> send_all(const Socket& socket, std::string_view bytes, Deadline deadline);

// Tells the peer that nothing more comes, then reads and drops what it still sends until it closes
// or the deadline passes: closing a socket with unread input resets the connection, and the peer
// could lose the reply it has not read yet.
void finish_connection(const Socket& socket, Deadline deadline);

// Closes the connection at once with a reset instead of an orderly end, so that the peer can tell a
// connection turned away unread from one that was answered or ended quietly.
void refuse_connection(Socket connection);

// What arrived of one message, read until `complete` says it is whole, the peer closed its side,
// `limit` bytes came, or the deadline passed. `error` is empty unless a read failed or the deadline
// passed before the message was whole; `bytes` then holds what came before.
struct ReceivedMessage {
  std::string bytes;
  std::string error;
};
ReceivedMessage receive_message(const Socket& socket, std::size_t limit, Deadline deadline,
                                bool (*complete)(std::string_view bytes));

}  // namespace pelmor::support
