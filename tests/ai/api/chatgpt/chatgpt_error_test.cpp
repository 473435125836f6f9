/*
 * Feeds provider_error an HTTP status, reply headers and a parsed JSON body, and checks the
 * AiError it builds. A service code that is recognised decides the error code, otherwise the
 * status does. The detail line and the provider metadata are drawn from the same reply, with
 * values that do not look like plain identifiers left out.
 */
#include "ai/api/chatgpt/chatgpt_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pelmor::ai::chatgpt {
namespace {

using nlohmann::json;

// With no recognised code the status decides: 401 asks for sign-in, 403 means not eligible, and
// 400 or 429 means unavailable. A recognised code wins over that, so
// subscription_sharing_invalid_user at 403 asks for sign-in.
TEST(ChatGptProviderError, MapsTheServiceCodes) {
  struct Case {
    std::uint16_t status;
    const char* body;
    AiErrorCode code;
  };
  // The code may sit at /error/code, /code or /response/error/code. A value present at /error/code
  // ends the search even when it is of no use: the number 5 at 401 gives sign-in required, not the
  // "not eligible" that the top-level code would give.
  const Case cases[] = {
      {400, R"({"error":{"code":"chatpass_v2_scope_not_authorized"}})", error_code::chat_gpt_configuration_invalid},
      {400, R"({"error":{"code":"chatpass_v2_invalid_authorization_context"}})",
       error_code::chat_gpt_configuration_invalid},
      {400, R"({"code":"subscription_sharing_route_not_supported"})", error_code::chat_gpt_configuration_invalid},
      {403, R"({"error":{"code":"subscription_sharing_invalid_user"}})", error_code::chat_gpt_sign_in_required},
      {400, R"({"error":{"code":"subscription_sharing_user_not_eligible"}})", error_code::chat_gpt_not_eligible},
      {400, R"({"error":{"code":"subscription_sharing_user_unavailable"}})", error_code::chat_gpt_unavailable},
      {400, R"({"error":{"code":"subscription_sharing_usage_unavailable"}})", error_code::chat_gpt_unavailable},
      {400, R"({"error":{"code":"subscription_sharing_unsupported_capability"}})",
       error_code::chat_gpt_unsupported_capability},
      // The usage limit whatever the status.
      {401, R"({"response":{"error":{"code":"subscription_sharing_usage_limit_exceeded"}}})",
       error_code::chat_gpt_usage_limit},
      {500, R"({"response":{"error":{"code":"subscription_sharing_usage_limit_exceeded"}}})",
       error_code::chat_gpt_usage_limit},
      // "/error/code" comes first, and counts only as a string.
      {400, R"({"error":{"code":"x"},"response":{"error":{"code":"subscription_sharing_usage_limit_exceeded"}}})",
       error_code::chat_gpt_unavailable},
      {401, R"({"error":{"code":5},"code":"subscription_sharing_user_not_eligible"})",
       error_code::chat_gpt_sign_in_required},
      {401, R"({})", error_code::chat_gpt_sign_in_required},
      {403, R"({"error":{"code":"other"}})", error_code::chat_gpt_not_eligible},
      {429, R"("text")", error_code::chat_gpt_unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(provider_error(c.status, {}, json::parse(c.body)).code, c.code);
  }
}

// The shape part tells where the error was found, and the message text is left out. In the third
// row the code with spaces is dropped, the numeric param gives way to the top-level "p", and the
// unsafe x-request-id is dropped without falling back to request-id.
TEST(ChatGptProviderError, WritesOnlySafeIdentifiersIntoTheDetail) {
  struct Case {
    std::uint16_t status;
    std::vector<support::HttpHeader> headers;
    const char* body;
    const char* detail;
  };
  const Case cases[] = {
      {403, {}, R"({"detail":"Your account is not allowed to do this"})", "status=403; shape=detail"},
      {400,
       {{"request-id", "r-2"}},
       R"({"error":{"code":"bad_thing","param":"text.format","message":"secret text"}})",
       "status=400; shape=error; code=bad_thing; param=text.format; request=r-2"},
      {400,
       {{"x-request-id", "has space"}, {"request-id", "r-2"}},
       R"({"response":{"error":{"code":"a code with spaces","param":5}},"param":"p"})",
       "status=400; shape=response.error; param=p"},
      {500, {}, R"([1,2])", "status=500; shape=other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Compares the whole string, so an extra part or another order fails as well.
    EXPECT_EQ(provider_error(c.status, c.headers, json::parse(c.body)).detail, c.detail);
  }
}

// An event that wraps its reply in "response" is read from inside that object: id, model, usage,
// and status as the finish reason.
TEST(ChatGptProviderError, CarriesTheReplyDiagnostics) {
  const json event = json::parse(R"({"type":"response.failed","response":{"id":"resp_1","model":"gpt x",
      "status":"failed","usage":{"input_tokens":5,"output_tokens":2,"output_tokens_details":{"reasoning_tokens":1},
      "input_tokens_details":{"cached_tokens":0}},"error":{"code":"server_error"}}})");
  const AiError error = provider_error(200, {{"x-request-id", "req-9"}}, event);
  ASSERT_TRUE(error.provider);
  const auto& metadata = *error.provider;
  EXPECT_EQ(metadata.usage,
            (AiUsage{.input_tokens = 5, .output_tokens = 2, .reasoning_tokens = 1, .cached_tokens = 0}));
  EXPECT_EQ(metadata.request_id, "req-9");
  EXPECT_EQ(metadata.generation_id, "resp_1");
  EXPECT_EQ(metadata.routed_model, std::nullopt);  // not a safe value
  EXPECT_EQ(metadata.finish_reason, "failed");
  EXPECT_EQ(metadata.routed_provider, std::nullopt);
  // Counts the compact serialisation of the parsed event, not the literal above with its line
  // breaks.
  EXPECT_EQ(metadata.response_bytes, event.dump().size());

  // Without a "response" object, the id and usage are taken from the top level.
  const json body = json::parse(R"({"id":"top","usage":{"input_tokens":3}})");
  const AiError plain = provider_error(500, {}, body);
  ASSERT_TRUE(plain.provider);
  EXPECT_EQ(plain.provider->generation_id, "top");
  EXPECT_EQ(plain.provider->usage->input_tokens, 3u);
  EXPECT_EQ(plain.context_size_kib, std::nullopt);
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
