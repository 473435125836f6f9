#pragma once
// The messages between instances: a command, written as {"kind":…,"data":{…}} ("data" left out for
// the commands without fields), and the reply {"ok":…,"message":…}. Each travels as the body of a
// minimal HTTP/1.1 exchange on 127.0.0.1, one request and one reply per connection, the request
// carrying the receiver's control token in the header X-Instance-Token.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "git/records/clone_requests.h"
#include "support/record_description.h"

namespace pelmor::coordinator {

struct OpenRepo {
  std::string path;
};
struct InitialiseRepo {
  std::string path;
};
struct OpenCloneWindow {
  git::CloneWindowStartupOptions options;
};
struct FocusWindow {
  std::string label;
};
struct SettingsUpdated {};
struct Ping {};

struct CoordinatorCommand {
  std::variant<OpenRepo, InitialiseRepo, OpenCloneWindow, FocusWindow, SettingsUpdated, Ping> value;
};

struct CoordinatorReply {
  bool ok = false;
  std::string message;
};

constexpr auto json_description(std::type_identity<OpenRepo>) {
  return support::record<OpenRepo>("OpenRepo", support::field("path", &OpenRepo::path));
}
constexpr auto json_description(std::type_identity<InitialiseRepo>) {
  return support::record<InitialiseRepo>("InitialiseRepo", support::field("path", &InitialiseRepo::path));
}
constexpr auto json_description(std::type_identity<OpenCloneWindow>) {
  return support::record<OpenCloneWindow>("OpenCloneWindow", support::field("options", &OpenCloneWindow::options));
}
constexpr auto json_description(std::type_identity<FocusWindow>) {
  return support::record<FocusWindow>("FocusWindow", support::field("label", &FocusWindow::label));
}
constexpr auto json_description(std::type_identity<SettingsUpdated>) { return support::unit<SettingsUpdated>(); }
constexpr auto json_description(std::type_identity<Ping>) { return support::unit<Ping>(); }

constexpr auto json_description(std::type_identity<CoordinatorCommand>) {
  using R = CoordinatorCommand;
  return support::tagged_content<R>(
      "CoordinatorCommand", "kind", "data", &R::value, support::form<OpenRepo>("openRepo"),
      support::form<InitialiseRepo>("initialiseRepo"), support::form<OpenCloneWindow>("openCloneWindow"),
      support::form<FocusWindow>("focusWindow"), support::form<SettingsUpdated>("settingsUpdated"),
      support::form<Ping>("ping"));
}

constexpr auto json_description(std::type_identity<CoordinatorReply>) {
  using R = CoordinatorReply;
  return support::record<R>("CoordinatorReply", support::field("ok", &R::ok), support::field("message", &R::message));
}

// The name of the header that carries the receiver's token.
inline constexpr std::string_view token_header = "X-Instance-Token";

// The whole request the client writes.
std::string request_text(std::uint16_t port, std::string_view token, const CoordinatorCommand& command);

// The whole reply the server writes; "ok" is true exactly for status 200.
std::string reply_text(int status, std::string_view message);

// A message split at its first blank line: the head before it, and the body after it with the
// white space around it removed. Without a blank line the whole text is the head and the body is
// empty.
struct MessageParts {
  std::string_view head;
  std::string_view body;
};
MessageParts split_message(std::string_view text);

// The value, trimmed, of the first header line of the head whose name equals `name` in any letter
// case; nothing when there is none. The head's first line (the request or status line) is no header.
std::optional<std::string_view> header_value(std::string_view head, std::string_view name);

// Whether a raw message (its bytes as received so far) is whole: its head has ended and as many bytes
// as its Content-Length (0 when there is none or it is no number) follow the blank line.
bool message_complete(std::string_view bytes);

// Reads a command from a request's body. The error reads "Bad JSON: " and the reader's account of
// the failure, which names the line and the column.
std::expected<CoordinatorCommand, std::string> read_command(std::string_view body);

// Reads a reply's body; nothing when it is not a reply.
std::optional<CoordinatorReply> read_reply(std::string_view body);

}  // namespace pelmor::coordinator
