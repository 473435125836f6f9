/*
 * Feeds hand-written server-sent event streams to EventParser::push and checks what comes back.
 * The answer has two layers: an error when the stream is broken or too long, otherwise an optional
 * that stays empty until the final event has arrived and then holds its response object. The
 * parser keeps bytes between calls, so the order of pushes matters and a new stream gets a new
 * parser.
 */
#include "ai/api/chatgpt/event_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai::chatgpt {
namespace {

using nlohmann::json;

// Has no blank line at its end, so the event stays open until a test appends the separator.
const std::string completed = R"(data: {"type":"response.completed","response":{"status":"completed","id":"r"}})";

std::vector<std::byte> bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (const char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

TEST(EventParser, WaitsForAnEventSplitAnywhere) {
  const std::string stream =
      "event: response.created\r\ndata: {\"type\":\"response.created\"}\r\n\r\n" + completed + "\r\n\r\n";
  // Every split point, the separators' insides included.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    EventParser parser({});
    const auto first = parser.push(bytes(stream.substr(0, cut)));
    ASSERT_TRUE(first);
    // Holds even for the last cut, where only the closing "\n" is still to come: "\r\n\r" does not
    // yet end the event.
    ASSERT_FALSE(first->has_value());
    const auto second = parser.push(bytes(stream.substr(cut)));
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((**second)["id"], "r");
  }
}

TEST(EventParser, ReadsOneChunkUpToTheFinalEvent) {
  EventParser parser({});
  // A delta and a comment are passed over on the way to the final event. The broken event behind
  // it must not spoil this push, but it makes the next one fail.
  const auto result = parser.push("data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\n\n: comment\n\n" +
                                  completed + "\n\ndata: not json\n\n");
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->has_value());
  // The bytes after the final event stay unread until pushed on.
  EXPECT_FALSE(parser.push(""));
}

TEST(EventParser, JoinsDataLines) {
  // The payload may follow the colon directly or after several spaces. In the third event the JSON
  // is cut after a comma and parses only once both data lines are joined.
  for (const std::string& event : {
           std::string(R"(data:{"type":"response.completed","response":{"status":"completed"}})"),
           std::string(R"(data:    {"type":"response.completed","response":{"status":"completed"}})"),
           std::string(
               "id: 1\ndata: {\"type\":\"response.completed\",\ndata: \"response\":{\"status\":\"completed\"}}"),
       }) {
    SCOPED_TRACE(event);
    EventParser parser({});
    const auto result = parser.push(event + "\n\n");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((**result)["status"], "completed");
  }
}

TEST(EventParser, AnswersNothingBeforeCompletion) {
  EventParser parser({});
  // A payload that is no JSON object, or an event of another type, is skipped without an error.
  const auto result = parser.push("data: [DONE]\n\ndata:\n\ndata: {\"type\":\"response.in_progress\"}\n\ndata: 5\n\n");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->has_value());
}

TEST(EventParser, RefusesBrokenOrUnfinishedResponses) {
  for (const std::string& event : {
           std::string(R"(data: {"type":"response.completed","response":{"status":"in_progress"}})"),
           std::string(R"(data: {"type":"response.completed"})"),
           std::string(R"(data: {"type":"response.incomplete","response":{"status":"incomplete"}})"),
           std::string("data: {\"type\":\"x\",\"t\":\"\xff\"}"),
           std::string("data: {not json"),
       }) {
    SCOPED_TRACE(event);
    EventParser parser({});
    const auto result = parser.push(event + "\n\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ai_error(error_code::invalid_response));
  }
}

TEST(EventParser, MapsErrorEventsAtStatus200) {
  for (
      const std::string& event : {
          std::string(R"(data: {"type":"error","error":{"code":"subscription_sharing_usage_limit_exceeded"}})"),
          std::string(
              R"(data: {"type":"response.failed","response":{"error":{"code":"subscription_sharing_usage_limit_exceeded"}}})"),
      }) {
    SCOPED_TRACE(event);
    // The header passed here is where the request id at the end of the detail comes from.
    EventParser parser(std::vector<support::HttpHeader>{{"x-request-id", "req-1"}});
    const auto result = parser.push(event + "\n\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, error_code::chat_gpt_usage_limit);
    ASSERT_TRUE(result.error().detail);
    EXPECT_TRUE(result.error().detail->starts_with("status=200; shape="));
    EXPECT_TRUE(result.error().detail->ends_with("; request=req-1"));
  }
}

TEST(EventParser, CapsTheWholeReply) {
  EventParser parser({});
  const std::string filler(1024, ' ');
  // The filler holds no line end, so no event is ever complete and only the byte count can stop
  // the parser. The cap must be a multiple of 1024, or the last push of the loop would already
  // exceed it.
  for (std::size_t pushed = 0; pushed < most_stream_bytes; pushed += filler.size()) {
    ASSERT_TRUE(parser.push(filler));
  }
  const auto over = parser.push("x");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), ai_error(error_code::response_too_large));

  EventParser exact({});
  // With n for the size of the final event, the two pushes add up to (cap - n - 2) + 10 + (n - 10)
  // + 2 = cap. A reply of exactly that size is still accepted.
  ASSERT_TRUE(exact.push(std::string(most_stream_bytes - completed.size() - 2, '\n') + completed.substr(0, 10)));
  const auto last = exact.push(completed.substr(10) + "\n\n");
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->has_value());
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
