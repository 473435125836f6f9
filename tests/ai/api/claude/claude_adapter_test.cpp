/*
 * Checks how the Claude adapter translates between the application's own types and the JSON of the
 * Messages API. Requests are compared as dumped text, which works because nlohmann::json sorts
 * object keys, so the expected strings must list their keys alphabetically. Replies and model
 * entries go the other way: literal JSON is parsed and the resulting fields are compared, with
 * absent values kept apart from zero.
 */
#include "ai/api/claude/claude_adapter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The name must not turn up in a body: the format object expected below holds only the schema and
// its type.
const AiResponseSchema claude_schema{.name = "ignored", .schema = json::parse(R"({"type":"object"})")};

// Builds a body and returns its text. The API style and the token field are set to values that
// suit another protocol, so the tests also show that the adapter writes "messages" and
// "max_tokens" regardless. A failed build is reported here and gives "", since ASSERT_ macros
// cannot be used in a function that returns a value.
std::string claude_body(const std::optional<std::string>& effort, const std::optional<AiResponseSchema>& with_schema,
                        std::optional<AiStructuredOutputMode> mode, const char* system = "S") {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::claude;
  config.model = "claude";
  config.api_style = AiApiStyle::responses;
  config.max_tokens_field = "max_completion_tokens";
  const auto built = claude_adapter().request_body(config, system, "U", 512, effort, with_schema, mode, nullptr);
  EXPECT_TRUE(built);
  return built ? built->dump() : "";
}

TEST(ClaudeAdapter, WritesTheMessagesBody) {
  const std::string plain =
      R"({"max_tokens":512,"messages":[{"content":"U","role":"user"}],"model":"claude","system":"S"})";
  // No output_config appears unless it would have content. The effort "none" writes nothing,
  // json_object adds nothing even with a schema, and json_schema adds nothing without one.
  EXPECT_EQ(claude_body(std::nullopt, std::nullopt, std::nullopt), plain);
  EXPECT_EQ(claude_body("none", std::nullopt, std::nullopt), plain);
  EXPECT_EQ(claude_body("none", claude_schema, AiStructuredOutputMode::json_object), plain);
  EXPECT_EQ(claude_body(std::nullopt, std::nullopt, AiStructuredOutputMode::json_schema), plain);
  // An empty system prompt is written as "" and not left out.
  EXPECT_EQ(claude_body(std::nullopt, std::nullopt, std::nullopt, ""),
            R"({"max_tokens":512,"messages":[{"content":"U","role":"user"}],"model":"claude","system":""})");

  struct Case {
    std::optional<std::string> effort;
    std::optional<AiStructuredOutputMode> mode;
    const char* output_config;
  };
  // Effort and format are decided separately: the effort is written unless it is "none", the
  // format only for json_schema. So "none" with json_schema gives a format alone, and "medium"
  // with json_object an effort alone.
  const Case cases[] = {
      {"low", AiStructuredOutputMode::prompt_only, R"({"effort":"low"})"},
      {"none", AiStructuredOutputMode::json_schema, R"({"format":{"schema":{"type":"object"},"type":"json_schema"}})"},
      {"high", AiStructuredOutputMode::json_schema,
       R"({"effort":"high","format":{"schema":{"type":"object"},"type":"json_schema"}})"},
      {"medium", AiStructuredOutputMode::json_object, R"({"effort":"medium"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output_config);
    EXPECT_EQ(json::parse(claude_body(c.effort, claude_schema, c.mode))["output_config"].dump(), c.output_config);
  }
}

TEST(ClaudeAdapter, AddsTheVersionHeader) {
  const auto request = claude_adapter().add_protocol_headers(ProviderRequest{.url = "https://x/v1/messages"});
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.headers[0].name, "anthropic-version");
  EXPECT_EQ(request.headers[0].value, "2023-06-01");
  EXPECT_FALSE(claude_adapter().supports_json_object());
}

TEST(ClaudeAdapter, ReadsReplies) {
  // The thinking block is left out and the two text blocks are joined to "ab". The stop reason
  // "max_tokens" is what marks the reply as truncated.
  const auto result =
      claude_adapter().parse_response(json::parse(R"({"id":"msg_1","model":"claude-x","stop_reason":"max_tokens",
          "content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"a"},{"type":"text","text":"b"}],
          "usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":0}})"),
                                      "req", nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "ab");
  EXPECT_TRUE(result->truncated);
  EXPECT_EQ(result->finish_reason, "max_tokens");
  EXPECT_EQ(result->usage.input_tokens, 10u);
  EXPECT_EQ(result->usage.output_tokens, 5u);
  // A reported zero stays zero, while the reasoning count, which the reply does not mention, stays
  // empty.
  EXPECT_EQ(result->usage.cached_tokens, 0u);
  EXPECT_EQ(result->usage.reasoning_tokens, std::nullopt);
  EXPECT_EQ(result->routed_model, "claude-x");
  EXPECT_EQ(result->generation_id, "msg_1");
  EXPECT_EQ(result->request_id, "req");

  // The content may also be a plain string instead of a list of blocks.
  const auto stopped =
      claude_adapter().parse_response(json::parse(R"({"content":"plain","stop_reason":"end_turn"})"), {}, nullptr);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->text, "plain");
  EXPECT_FALSE(stopped->truncated);
  EXPECT_EQ(stopped->finish_reason, "end_turn");

  // A reply without usable text is an error and not an empty answer: thinking alone, text outside
  // "content", a null content and an error object are all refused.
  for (const char* reply : {R"({"content":[{"type":"thinking","thinking":"hmm"}]})", R"({"text":"x"})",
                            R"({"content":null})", R"({"type":"error","error":{"type":"overloaded_error"}})"}) {
    SCOPED_TRACE(reply);
    const auto refused = claude_adapter().parse_response(json::parse(reply), "req", nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ai_error(error_code::invalid_response));
  }
}

TEST(ClaudeAdapter, ReadsModelEntries) {
  // The input limit becomes the context length and "image" is added behind "text". Reasoning is
  // expected to be true although "supported" is false inside the thinking object.
  const auto full =
      normalise_claude_model(json::parse(R"({"id":"c","display_name":"C","created_at":"2025-01-01T00:00:00Z",
      "max_input_tokens":200000,"max_tokens":64000,
      "capabilities":{"image_input":true,"structured_outputs":true,"thinking":{"supported":false}}})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (AiModelInfo{.id = "c",
                                .name = "C",
                                .context_length = 200000u,
                                .maximum_completion_tokens = 64000u,
                                .input_modalities = {"text", "image"},
                                .reasoning = true,
                                .structured_output = true}));

  // Without a display name the id serves as the name. The string "yes" does not count as true, so
  // no image modality is added. An entry without an id, as in the last check, yields no model.
  const auto bare =
      normalise_claude_model(json::parse(R"({"id":"c","capabilities":{"image_input":"yes","thinking":null}})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (AiModelInfo{.id = "c", .name = "c", .input_modalities = {"text"}}));
  EXPECT_FALSE(normalise_claude_model(json::parse(R"({"display_name":"C"})")));
}

TEST(ClaudeAdapter, ReadsEffortLevels) {
  using enum AiReasoningPreference;
  struct Case {
    const char* entry;
    std::optional<AiEffortCapability> capability;
  };
  // Levels come out from low to high whatever their order in the entry, and only a boolean true
  // counts, not the string "true". An empty effort object means unsupported, whereas a missing one
  // gives no capability at all, so callers can tell a denial from silence.
  const Case cases[] = {
      {R"({"capabilities":{"effort":{"high":{"supported":true},"medium":{"supported":false},"low":{"supported":true}}}})",
       AiEffortCapability{.status = AiEffortStatus::supported, .levels = {low, high}}},
      {R"({"capabilities":{"effort":{"medium":{"supported":"true"},"high":{"supported":true}}}})",
       AiEffortCapability{.status = AiEffortStatus::supported, .levels = {high}}},
      {R"({"capabilities":{"effort":{}}})", AiEffortCapability{.status = AiEffortStatus::unsupported}},
      {R"({"capabilities":{}})", std::nullopt},
      {R"({"id":"c"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(claude_effort_capability(json::parse(c.entry)), c.capability);
  }
}

}  // namespace
}  // namespace pelmor::ai
