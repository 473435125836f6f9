#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pelmor::support {
namespace {

using std::chrono::milliseconds;

// Takes the error by value, so errno is read before a Socket destroyed on return can change it
// through close.
std::unexpected<std::string> socket_failure(int error) { return std::unexpected(std::string(std::strerror(error))); }

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A deadline already past gives 0, so poll checks once without blocking; a negative number would
// make it wait forever. The upper bound keeps the result within an int: a deadline five minutes
// away gives 60000.
int milliseconds_until(Deadline deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for `events` on the socket; 0 when ready, ETIMEDOUT when the time ran out, else the error.
int wait_for(int fd, short events, int timeout_ms) {
  pollfd entry{.fd = fd, .events = events, .revents = 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout_ms);
    if (ready > 0) return 0;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

// The -1 left behind makes the source's destructor skip close, so a descriptor is closed by one
// owner only.
Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before it is overwritten, or it would leak; the
    // self-assignment test keeps this from closing the one being kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Socket, std::string> bind_loopback() {
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.is_open()) return socket_failure(errno);
  // Port 0 lets the kernel pick a free port, which local_port reads back afterwards.
  const sockaddr_in address = loopback_address(0);
  if (::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return socket_failure(errno);
  }
  if (::listen(listener.fd(), SOMAXCONN) != 0) return socket_failure(errno);
  return listener;
}

// Adds O_NONBLOCK to the flags already set. Sockets from bind_loopback start out blocking, unlike
// accepted and connected ones.
std::expected<void, std::string> make_non_blocking(const Socket& socket) {
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return socket_failure(errno);
  return {};
}

std::expected<std::uint16_t, std::string> local_port(const Socket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return socket_failure(errno);
  return ntohs(address.sin_port);
}

// An empty Socket means nobody connected this time and the caller may try again; an error means
// the listener itself failed. On a non-blocking listener, accept4 returns at once even if the peer
// vanished after poll.
std::expected<Socket, std::string> accept_connection(const Socket& listener, milliseconds timeout) {
  if (const int waited = wait_for(listener.fd(), POLLIN, static_cast<int>(timeout.count())); waited != 0) {
    if (waited == ETIMEDOUT) return Socket();
    return socket_failure(waited);
  }
  Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (connection.is_open()) return connection;
  // The peer may have given up between poll and accept.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) return Socket();
  return socket_failure(errno);
}

std::expected<Socket, std::string> connect_loopback(std::uint16_t port, milliseconds timeout) {
  Socket connection(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) return socket_failure(errno);
  const sockaddr_in address = loopback_address(port);
  if (::connect(connection.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return connection;
  }
  if (errno != EINPROGRESS) return socket_failure(errno);
  if (const int waited = wait_for(connection.fd(), POLLOUT, static_cast<int>(timeout.count())); waited != 0) {
    return socket_failure(waited);
  }
  // Poll reports the socket writable when the attempt has failed as well as when it succeeded, so
  // the outcome has to be read from SO_ERROR.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(connection.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return socket_failure(errno);
  if (error != 0) return socket_failure(error);
  return connection;
}

// The kernel may take only part of the bytes, so the view shrinks by what was sent until nothing
// is left. The deadline is consulted only when the send buffer is full. MSG_NOSIGNAL turns a write
// to a closed peer into an error instead of a SIGPIPE.
std::expected<void, std::string> send_all(const Socket& socket, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return socket_failure(errno);
    if (const int waited = wait_for(socket.fd(), POLLOUT, milliseconds_until(deadline)); waited != 0) {
      return socket_failure(waited == ETIMEDOUT ? EAGAIN : waited);
    }
  }
  return {};
}

// Ends the sending side, then reads and discards until the peer closes, an error occurs or the
// wait times out. Closing with unread input could send a reset, which may cost the peer data it
// has not read yet. The descriptor stays open for its owner to close.
void finish_connection(const Socket& socket, Deadline deadline) {
  ::shutdown(socket.fd(), SHUT_WR);
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (count > 0 || (count < 0 && errno == EINTR)) continue;
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
    if (wait_for(socket.fd(), POLLIN, milliseconds_until(deadline)) != 0) return;
  }
}

// Takes the socket by value so that it is closed when this call is done, with the linger option
// already set.
void refuse_connection(Socket connection) {
  // A zero linger time makes close() send a reset and drop what is queued.
  const linger reset{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(connection.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// Reads until `complete` accepts the bytes so far, the limit is reached, the peer closes or a read
// fails; bytes received before a failure are kept beside the error. The test sees the whole
// accumulated message each time, not just the newest piece.
ReceivedMessage receive_message(const Socket& socket, std::size_t limit, Deadline deadline,
                                bool (*complete)(std::string_view bytes)) {
  ReceivedMessage received;
  char buffer[4096];
  while (received.bytes.size() < limit && !complete(received.bytes)) {
    // Never asks for more than the limit leaves: with a limit of 5000, a first read of 4096 bytes
    // leaves at most 904 for the next.
    const std::size_t wanted = std::min(sizeof buffer, limit - received.bytes.size());
    const ssize_t count = ::recv(socket.fd(), buffer, wanted, 0);
    if (count == 0) break;  // the peer has said all it will
    if (count > 0) {
      received.bytes.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      received.error = std::strerror(errno);
      break;
    }
    if (const int waited = wait_for(socket.fd(), POLLIN, milliseconds_until(deadline)); waited != 0) {
      // A time-out reads as the failed read it ends, as a socket's own receive time-out would.
      received.error = std::strerror(waited == ETIMEDOUT ? EAGAIN : waited);
      break;
    }
  }
  return received;
}

}  // namespace pelmor::support
