#include "ai/chatgpt/callback_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/control_characters.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai::chatgpt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t head_limit = 16'385;
constexpr std::size_t longest_target = 16'384;
constexpr std::size_t longest_code = 4'096;
constexpr std::size_t longest_client_id = 256;

constexpr std::string_view not_found_answer =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

bool head_complete(std::string_view bytes) { return bytes.find("\r\n\r\n") != std::string_view::npos; }

// The "+" of a form is a space; then the escapes; then bytes that are not UTF-8 become U+FFFD.
std::string form_decoded(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return support::decode_utf8_lossy(support::percent_decoded(spaced));
}

bool loopback_peer(const support::Socket& connection) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(connection.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    return std::memcmp(&v6->sin6_addr, &in6addr_loopback, sizeof in6addr_loopback) == 0;
  }
  return false;
}

// The target of a "GET <target> HTTP/1.x" first line, or none for anything the listener does not serve.
std::optional<std::string_view> callback_target(std::string_view head) {
  if (!support::is_valid_utf8(head)) return std::nullopt;
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() < 4 || !line.starts_with("GET ")) return std::nullopt;
  const std::string_view rest = line.substr(4);
  const std::size_t version = rest.find(" HTTP/1.");
  if (version == std::string_view::npos) return std::nullopt;
  const std::string_view target = rest.substr(0, version);
  if (!target.starts_with(callback_path) || target.substr(callback_path.size()).substr(0, 1) != "?") {
    return std::nullopt;
  }
  return target;
}

AiError invalid_callback() { return ai_error(error_code::chat_gpt_invalid_callback); }

// Whether the target carries the attempt's state exactly once. Only such a request can be the
// issuer's answer to this attempt; anyone else who reaches the port (another local program, a
// page the browser was sent to) must not end the wait for it.
bool carries_state(std::string_view target, std::string_view state) {
  if (target.size() > longest_target) return false;
  const auto url = support::parse_url("http://127.0.0.1" + std::string(target));
  if (!url) return false;
  const auto given_state = parse_callback(*url, "state");
  return given_state && *given_state && **given_state == state;
}

std::expected<CallbackResult, AiError> judge_callback(std::string_view target, std::string_view client_id) {
  const auto url = support::parse_url("http://127.0.0.1" + std::string(target));
  if (!url || url->path != callback_path || url->fragment) return std::unexpected(invalid_callback());

  const auto error = parse_callback(*url, "error");
  if (!error) return std::unexpected(invalid_callback());
  if (*error) {
    return std::unexpected(
        ai_error(**error == "access_denied" ? error_code::chat_gpt_oauth_denied : error_code::chat_gpt_oauth_failed));
  }

  const auto code = parse_callback(*url, "code");
  if (!code) return std::unexpected(invalid_callback());
  auto filtered_code = authorisation_code_filter(*code);
  if (!filtered_code) return std::unexpected(invalid_callback());

  const auto returned_client = parse_callback(*url, "client_id");
  if (!returned_client) return std::unexpected(invalid_callback());
  if (client_id == placeholder_client_id) {
    auto issued = callback_client_id_filter(*returned_client);
    if (!issued) return std::unexpected(invalid_callback());
    return CallbackResult{.code = std::move(*filtered_code), .client_id = std::move(*issued)};
  }
  if (*returned_client && **returned_client != client_id) return std::unexpected(invalid_callback());
  return CallbackResult{.code = std::move(*filtered_code), .client_id = std::string(client_id)};
}

std::string callback_answer(bool accepted, std::string_view message) {
  std::string answer = accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
  answer += "Content-Type: text/plain; charset=utf-8\r\n";
  answer += "Cache-Control: no-store\r\n";
  answer += "Content-Security-Policy: default-src 'none'\r\n";
  answer += "Content-Length: " + std::to_string(message.size()) + "\r\n";
  answer += "Connection: close\r\n\r\n";
  answer += message;
  return answer;
}

// Errors while writing are no fault of the wait. The peer's end is awaited before closing: a close
// with its input unread would reset the connection and could lose the answer.
void answer(const support::Socket& connection, std::string_view bytes, const CallbackWaits& waits) {
  const auto deadline = Clock::now() + waits.io_timeout;
  if (support::send_all(connection, bytes, deadline)) support::finish_connection(connection, deadline);
}

}  // namespace

std::expected<std::optional<std::string>, AiError> parse_callback(const support::Url& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest = *url.query;
  while (true) {
    const std::size_t end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (form_decoded(pair.substr(0, equals)) == name) {
      if (found) return std::unexpected(invalid_callback());
      found = equals == std::string_view::npos ? std::string() : form_decoded(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return found;
}

std::optional<std::string> authorisation_code_filter(std::optional<std::string> value) {
  if (!value || value->empty() || value->size() > longest_code || support::contains_control_character(*value))
    return std::nullopt;
  return value;
}

std::optional<std::string> callback_client_id_filter(std::optional<std::string> value) {
  if (!value || value->empty() || value->size() > longest_client_id || *value == placeholder_client_id ||
      support::contains_control_character(*value)) {
    return std::nullopt;
  }
  return value;
}

std::expected<CallbackResult, AiError> wait_for_callback(support::Socket listener, std::string_view state,
                                                         std::string_view client_id, std::string_view message,
                                                         std::stop_token stop, const CallbackWaits& waits) {
  const auto deadline = Clock::now() + waits.limit;
  while (true) {
    if (Clock::now() >= deadline) return std::unexpected(ai_error(error_code::chat_gpt_oauth_timed_out));
    if (stop.stop_requested()) return std::unexpected(ai_error(error_code::operation_cancelled));
    auto connection = support::accept_connection(listener, std::chrono::milliseconds(0));
    if (!connection) return std::unexpected(ai_error(error_code::chat_gpt_oauth_failed));
    if (!connection->is_open()) {
      std::this_thread::sleep_for(waits.idle_pause);
      continue;
    }
    if (!loopback_peer(*connection)) continue;

    const auto head = support::receive_message(*connection, head_limit, Clock::now() + waits.io_timeout, head_complete);
    const auto target = callback_target(head.bytes);
    if (!target) {
      answer(*connection, not_found_answer, waits);
      continue;
    }
    if (!carries_state(*target, state)) {
      answer(*connection, callback_answer(false, message), waits);
      continue;
    }
    auto outcome = judge_callback(*target, client_id);
    answer(*connection, callback_answer(outcome.has_value(), message), waits);
    return outcome;
  }
}

}  // namespace pelmor::ai::chatgpt
