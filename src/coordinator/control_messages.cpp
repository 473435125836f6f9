/*
 * Writes and reads the small HTTP/1.1 messages that carry a JSON command one way and a JSON reply
 * back. On the client, request_text builds what is sent, message_complete tells when enough of the
 * reply has arrived, split_message cuts off the head and read_reply takes the body. The view that
 * header_value returns points into the caller's text, which must outlive it.
 */
#include "coordinator/control_messages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "support/ascii_characters.h"
#include "support/json_record.h"
#include "support/strict_json.h"
#include "support/white_space.h"

namespace pelmor::coordinator {
namespace {

constexpr std::string_view blank_line = "\r\n\r\n";
constexpr std::size_t max_message_depth = 32;

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    default:
      return "Internal Server Error";
  }
}

// "line L column C" of the end of the text, where a reader that has taken the whole document in
// finds a field missing or of the wrong kind.
std::string end_position(std::string_view text) {
  const auto line = 1 + std::ranges::count(text, '\n');
  const auto last_break = text.rfind('\n');
  const auto column = last_break == std::string_view::npos ? text.size() : text.size() - last_break - 1;
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string request_text(std::uint16_t port, std::string_view token, const CoordinatorCommand& command) {
  const std::string body = support::write_json(command);
  std::string text = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  text.append(token_header).append(": ").append(token).append("\r\n");
  text.append("Content-Type: application/json\r\nContent-Length: ").append(std::to_string(body.size()));
  text.append("\r\nConnection: close\r\n\r\n").append(body);
  return text;
}

std::string reply_text(int status, std::string_view message) {
  // The record's ok is derived from the status, so the two cannot disagree; send_command checks
  // both when the reply holds a record.
  const std::string body = support::write_json(CoordinatorReply{.ok = status == 200, .message = std::string(message)});
  std::string text = "HTTP/1.1 " + std::to_string(status) + " ";
  text.append(reason_phrase(status)).append("\r\nContent-Type: application/json\r\nContent-Length: ");
  text.append(std::to_string(body.size())).append("\r\nConnection: close\r\n\r\n").append(body);
  return text;
}

MessageParts split_message(std::string_view text) {
  const auto end = text.find(blank_line);
  // Without a blank line everything counts as head and the body is empty.
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), support::trim_white_space(text.substr(end + blank_line.size()))};
}

std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
  bool first_line = true;
  while (!head.empty()) {
    const auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The request or status line is skipped even when it holds a colon. Of repeated headers, the
    // first match is returned.
    if (std::exchange(first_line, false)) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !support::equals_ignoring_ascii_case(line.substr(0, colon), name)) continue;
    return support::trim_white_space(line.substr(colon + 1));
  }
  return std::nullopt;
}

bool message_complete(std::string_view bytes) {
  const auto end = bytes.find(blank_line);
  if (end == std::string_view::npos) return false;
  std::size_t length = 0;
  if (const auto value = header_value(bytes.substr(0, end), "Content-Length")) {
    const auto [last, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    // The whole value must be a number: "12x" stops at the x and counts as 0, as does an overflow.
    // The message is then complete at the blank line, just as it is without the header.
    if (error != std::errc{} || last != value->data() + value->size()) length = 0;
  }
  // With the blank line at offset 40 and a length of 10, 54 bytes are needed: 54 - 44 = 10. The
  // subtraction cannot wrap, since the blank line was found inside bytes.
  return bytes.size() - (end + blank_line.size()) >= length;
}

std::expected<CoordinatorCommand, std::string> read_command(std::string_view body) {
  const auto document = support::parse_strict_json(body, {.max_depth = max_message_depth});
  if (!document) return std::unexpected("Bad JSON: " + document.error());
  auto command = support::read_json<CoordinatorCommand>(*document);
  // The text parsed but did not fit a command, so the position given is the end of the body, not
  // the offending field.
  if (!command) return std::unexpected("Bad JSON: " + command.error() + " at " + end_position(body));
  return std::move(*command);
}

std::optional<CoordinatorReply> read_reply(std::string_view body) {
  const auto document = support::parse_strict_json(body, {.max_depth = max_message_depth});
  // Malformed JSON and a record of the wrong shape both give nullopt, which send_command accepts
  // as success if the status is 200.
  if (!document) return std::nullopt;
  auto reply = support::read_json<CoordinatorReply>(*document);
  if (!reply) return std::nullopt;
  return std::move(*reply);
}

}  // namespace pelmor::coordinator
