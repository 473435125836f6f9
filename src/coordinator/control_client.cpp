#include "coordinator/control_client.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "coordinator/control_server.h"
#include "support/loopback_socket.h"
#include "support/utf8_decoder.h"

namespace pelmor::coordinator {
namespace {

using namespace std::chrono_literals;

// A server with every slot taken frees one within its read time-out; a little longer is tried.
constexpr auto busy_server_patience = request_read_timeout + 2s;
constexpr auto busy_retry_pause = 50ms;

bool is_reset(const std::string& error) { return error == std::strerror(ECONNRESET) || error == std::strerror(EPIPE); }

// The reply's text, or why there is none and whether the server turned the connection away
// unread (then nothing was acted on and the command may be sent again).
struct Exchange {
  std::expected<std::string, std::string> reply;
  bool turned_away = false;
};

Exchange exchange(std::uint16_t port, const std::string& request) {
  auto connection = connect_loopback(port, client_step_timeout);
  if (!connection) {
    const bool reset = is_reset(connection.error());  // reset while the connection was being made
    return {std::unexpected(std::move(connection.error())), reset};
  }
  if (auto sent = send_all(*connection, request, std::chrono::steady_clock::now() + client_step_timeout); !sent) {
    const bool reset = is_reset(sent.error());
    return {std::unexpected(std::move(sent.error())), reset};
  }
  auto received = receive_message(*connection, max_reply_bytes, std::chrono::steady_clock::now() + client_step_timeout,
                                  message_complete);
  // A server with every slot taken resets the connection unread; one that read the request and
  // closed without a word may have acted on it.
  const bool turned_away = received.bytes.empty() && is_reset(received.error);
  if (!received.error.empty()) return {std::unexpected(std::move(received.error)), turned_away};
  return {std::move(received.bytes), turned_away};
}

}  // namespace

std::expected<void, std::string> send_command(std::uint16_t port, std::string_view token,
                                              const CoordinatorCommand& command) {
  const std::string request = request_text(port, token, command);
  const auto give_up = std::chrono::steady_clock::now() + busy_server_patience;
  Exchange attempt = exchange(port, request);
  while (attempt.turned_away && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(busy_retry_pause);
    attempt = exchange(port, request);
  }
  if (!attempt.reply) return std::unexpected(std::move(attempt.reply.error()));

  const std::string text = support::decode_utf8_lossy(*attempt.reply);
  const bool status_ok = text.size() >= 12 && text.starts_with("HTTP/1.1 200");
  constexpr std::string_view failed = "Coordinator command failed";
  const auto reply = read_reply(split_message(text).body);
  if (!reply) {
    if (status_ok) return {};
    return std::unexpected(std::string(failed));
  }
  if (reply->ok && status_ok) return {};
  return std::unexpected(reply->message.empty() ? std::string(failed) : reply->message);
}

}  // namespace pelmor::coordinator
