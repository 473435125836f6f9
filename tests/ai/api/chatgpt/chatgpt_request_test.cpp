/*
 * Pins the JSON body that request_body builds for a streamed request, by comparing serialised
 * text. nlohmann::json keeps object keys sorted, so the expected strings are alphabetical whatever
 * order the members are set in.
 */
#include "ai/api/chatgpt/chatgpt_request.h"

#include <gtest/gtest.h>

namespace pelmor::ai::chatgpt {
namespace {

using nlohmann::json;

TEST(ChatGptRequest, WritesTheStreamedBody) {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::chat_gpt;
  config.model = "m";
  const AiResponseSchema schema{.name = "pelmor_conflict_resolution", .schema = json::parse(R"({"type":"object"})")};
  // The body when neither effort nor output format applies. A schema with prompt_only, or
  // json_schema without a schema, gives the same text.
  const std::string plain =
      R"({"input":[{"content":"U","role":"user"}],"instructions":"S","model":"m","store":false,"stream":true})";
  EXPECT_EQ(request_body(config, "S", "U", std::nullopt, std::nullopt, std::nullopt).dump(), plain);
  EXPECT_EQ(request_body(config, "S", "U", std::nullopt, schema, AiStructuredOutputMode::prompt_only).dump(), plain);
  EXPECT_EQ(request_body(config, "S", "U", std::nullopt, std::nullopt, AiStructuredOutputMode::json_schema).dump(),
            plain);
  // "none" is an effort value that gets sent; leaving out "reasoning" takes nullopt.
  EXPECT_EQ(request_body(config, "S", "U", "none", std::nullopt, std::nullopt)["reasoning"].dump(),
            R"({"effort":"none"})");
  EXPECT_EQ(
      request_body(config, "S", "U", std::nullopt, schema, AiStructuredOutputMode::json_schema)["text"].dump(),
      R"({"format":{"name":"pelmor_conflict_resolution","schema":{"type":"object"},"strict":true,"type":"json_schema"}})");
  // In json_object mode just the type is sent, without the schema's name or content.
  EXPECT_EQ(request_body(config, "S", "U", "low", schema, AiStructuredOutputMode::json_object).dump(),
            R"({"input":[{"content":"U","role":"user"}],"instructions":"S","model":"m","reasoning":{"effort":"low"},)"
            R"("store":false,"stream":true,"text":{"format":{"type":"json_object"}}})");
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
