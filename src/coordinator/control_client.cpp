#include "coordinator/control_client.h"

#include "coordinator/loopback_socket.h"
#include "support/utf8_decoder.h"

namespace pelmor::coordinator {

std::expected<void, std::string> send_command(std::uint16_t port, std::string_view token,
                                              const CoordinatorCommand& command) {
  const std::string request = request_text(port, token, command);
  auto connection = connect_loopback(port, client_step_timeout);
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (auto sent = send_all(*connection, request, std::chrono::steady_clock::now() + client_step_timeout); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto received = receive_message(*connection, max_reply_bytes, std::chrono::steady_clock::now() + client_step_timeout);
  if (!received.error.empty()) return std::unexpected(std::move(received.error));

  const std::string text = support::decode_utf8_lossy(received.bytes);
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
