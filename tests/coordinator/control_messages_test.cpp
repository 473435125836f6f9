/*
 * Pins the text that coordinator processes exchange: commands as JSON, the HTTP request and reply
 * around them, and the helpers that take a received message apart. Commands are checked in both
 * directions, by writing them and by reading text back through read_back. The last test covers
 * header lookup, the split into head and body, and the test for a whole message, which a receiver
 * needs before it can read a command.
 */
#include "coordinator/control_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/json_record.h"

namespace pelmor::coordinator {
namespace {

// The command read back as written, or the failure's text.
std::string read_back(std::string_view body) {
  auto command = read_command(body);
  if (!command) return command.error();
  // Writing the command again puts kind first and leaves out unknown fields, so input in another
  // form can be compared with one fixed text.
  return support::write_json(*command);
}

TEST(ControlMessages, CommandsAreWrittenCompactWithoutDataForTheTwoWithoutFields) {
  const git::CloneWindowStartupOptions clone{git::CloneStartupOptions{.repo_url = "u", .start_clone = true}};
  const std::vector<std::pair<CoordinatorCommand, std::string>> cases = {
      {{OpenRepo{"/r \"x\""}}, R"({"kind":"openRepo","data":{"path":"/r \"x\""}})"},
      {{InitialiseRepo{"/i"}}, R"({"kind":"initialiseRepo","data":{"path":"/i"}})"},
      {{OpenCloneWindow{clone}},
       R"({"kind":"openCloneWindow","data":{"options":{"operationMode":"clone","options":{"repoUrl":"u","startClone":true}}}})"},
      {{FocusWindow{"settings"}}, R"({"kind":"focusWindow","data":{"label":"settings"}})"},
      {{SettingsUpdated{}}, R"({"kind":"settingsUpdated"})"},
      {{Ping{}}, R"({"kind":"ping"})"},
  };
  for (const auto& [command, text] : cases) {
    EXPECT_EQ(support::write_json(command), text);
    // Reading the text and writing it again must change nothing, so reader and writer agree on
    // each kind of command.
    EXPECT_EQ(read_back(text), text);
  }
}

TEST(ControlMessages, CommandsAreReadInEitherKeyOrderAndRefusedAsBadJsonWithThePosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"data":{"path":"/r"},"kind":"openRepo"})", R"({"kind":"openRepo","data":{"path":"/r"}})"},
      {R"({"kind":"openRepo","data":{"path":"/r","extra":1},"other":true})",
       R"({"kind":"openRepo","data":{"path":"/r"}})"},
      {R"({"kind":"settingsUpdated","data":null})", R"({"kind":"settingsUpdated"})"},
      {R"({"kind":"ping"})", R"({"kind":"ping"})"},
      {R"({"kind":"ping","data":{}})", "Bad JSON: invalid type: map, expected unit at line 1 column 25"},
      {R"({"kind":"openRepo"})", "Bad JSON: missing field `data` at line 1 column 19"},
      {"{\"kind\":\"openRepo\",\n\"data\":{}}", "Bad JSON: missing field `path` at line 2 column 10"},
      {R"({"kind":"Ping"})",
       "Bad JSON: unknown variant `Ping`, expected one of `openRepo`, `initialiseRepo`, `openCloneWindow`, "
       "`focusWindow`, `settingsUpdated`, `ping` at line 1 column 15"},
      {R"({"data":null})", "Bad JSON: missing field `kind` at line 1 column 13"},
      {R"({"kind":"focusWindow","data":{"label":7}})",
       "Bad JSON: invalid type: integer `7`, expected a string at line 1 column 41"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(read_back(body), expected) << body;

  // Text that is no JSON is described by the parser, with its position.
  for (const std::string body : {"", "{\"kind\":", "{\"kind\":\"ping\"} x"}) {
    const std::string got = read_back(body);
    EXPECT_TRUE(got.starts_with("Bad JSON: ")) << got;
    // The parser's own messages have a comma after the line number, unlike those in the table
    // above. Only this part and the prefix are compared, which leaves the rest of the wording to
    // the parser.
    EXPECT_NE(got.find("line 1, column"), std::string::npos) << got;
  }
}

TEST(ControlMessages, RequestsAndRepliesAreFramedExactly) {
  // Content-Length counts the body alone: {"kind":"ping"} is 15 bytes.
  EXPECT_EQ(request_text(4711, "t0k", {Ping{}}),
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nX-Instance-Token: t0k\r\nContent-Type: application/json\r\n"
            "Content-Length: 15\r\nConnection: close\r\n\r\n{\"kind\":\"ping\"}");
  // The ok field follows the status, true for 200 and false for the three others, with the message
  // unchanged. As false is one letter longer than true, the length goes from 28 to 29.
  const std::vector<std::pair<int, std::string>> replies = {
      {200,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 28\r\nConnection: close\r\n\r\n"
       R"({"ok":true,"message":"pong"})"},
      {400,
       "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 29\r\n"
       "Connection: close\r\n\r\n"
       R"({"ok":false,"message":"pong"})"},
      {403,
       "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 29\r\n"
       "Connection: close\r\n\r\n"
       R"({"ok":false,"message":"pong"})"},
      {500,
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 29\r\n"
       "Connection: close\r\n\r\n"
       R"({"ok":false,"message":"pong"})"},
  };
  for (const auto& [status, text] : replies) EXPECT_EQ(reply_text(status, "pong"), text);
}

TEST(ControlMessages, HeadersAreFoundByNameInAnyCaseAndMessagesEndWhereTheirLengthSays) {
  // The name occurs twice, in different case and with different values: the first one wins, and
  // the spaces around abc are trimmed.
  const std::string head = "POST / HTTP/1.1\r\nx-instance-TOKEN:  abc \r\nX-Instance-Token: second\r\nOther: 1";
  EXPECT_EQ(header_value(head, "X-Instance-Token"), "abc");
  EXPECT_EQ(header_value(head, "Other"), "1");
  EXPECT_EQ(header_value(head, "Missing"), std::nullopt);
  // The first line is taken as the request line and is not searched, even if it looks like a
  // header.
  EXPECT_EQ(header_value("X-Instance-Token: first-line\r\n", "X-Instance-Token"), std::nullopt);
  // A space before the colon counts as part of the name, so the header is not found.
  EXPECT_EQ(header_value("POST / HTTP/1.1\r\nX-Instance-Token : spaced", "X-Instance-Token"), std::nullopt);

  // White space on both sides of the body is cut off, line breaks included.
  EXPECT_EQ(split_message("head\r\n\r\n \n {\"a\":1}\r\n ").body, "{\"a\":1}");
  EXPECT_EQ(split_message("head\r\n\r\n").body, "");
  // Without a blank line the whole text is head, its line end included, and the body is empty.
  EXPECT_EQ(split_message("no blank line\r\n").head, "no blank line\r\n");
  EXPECT_EQ(split_message("no blank line\r\n").body, "");

  // A message is whole once the blank line has come and the body has the stated length: 3 stated
  // and "ab" received is not yet enough. A missing or unreadable length asks for no body, so the
  // blank line alone completes the message.
  const std::vector<std::pair<std::string, bool>> complete = {
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", true},
      {"POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\nab", false},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\n", false},
      {"POST / HTTP/1.1\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", true},
  };
  for (const auto& [bytes, whole] : complete) EXPECT_EQ(message_complete(bytes), whole) << bytes;
}

}  // namespace
}  // namespace pelmor::coordinator
