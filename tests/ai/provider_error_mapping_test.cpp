/*
 * Pins down how a provider's HTTP answer becomes an AiError and how refusals of optional request
 * features are recognised. The first tests go from the bare status to the status combined with
 * headers and body, where the identifiers let into the error detail are limited by the redaction
 * that has its own test. The last two cover the yes/no checks that read a status and body to tell
 * whether the reasoning effort or the structured output mode was refused. The functions are called
 * directly, with no server involved.
 */
#include "ai/provider_error_mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

// Only the provider and the diagnostics flag are set, since these two decide whether identifiers
// from the answer may enter the detail.
EffectiveAiConfiguration openrouter(bool diagnostics) {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_router;
  config.open_router.diagnostics = diagnostics;
  return config;
}

TEST(ResponseError, MapsEachStatusBandToItsCode) {
  const struct {
    // The status appears as detail for the unavailable and rejected codes, but not for
    // authentication or redirects. A 200 that is handed in as an error still maps to
    // providerUnavailable.
    std::uint16_t status;
    std::string json;
  } cases[] = {
      {401, R"({"code":"authentication"})"},
      {403, R"({"code":"authentication"})"},
      {408, R"({"code":"providerUnavailable","detail":"408"})"},
      {429, R"({"code":"providerUnavailable","detail":"429"})"},
      {503, R"({"code":"providerUnavailable","detail":"503"})"},
      {200, R"({"code":"providerUnavailable","detail":"200"})"},
      {301, R"({"code":"unsafeRedirect"})"},
      {302, R"({"code":"unsafeRedirect"})"},
      {404, R"({"code":"requestRejected","detail":"404"})"},
      {400, R"({"code":"requestRejected","detail":"400"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_ai_error_json(response_error(c.status)), c.json) << c.status;
}

TEST(ProviderResponseError, OpenRouterDiagnosticsCarryOnlyIdentifiersThatPassTheRedaction) {
  // One character over the 128 that the redaction lets through, so the generation id is left out
  // whole while the provider beside it stays.
  const std::string long_id(129, 'g');
  // Ten attempts against an expected list that ends at p8: the detail keeps the first eight and
  // drops the rest without a mark.
  const std::string ten_attempts =
      R"({"error":{"metadata":{"provider_attempts":[{"provider":"p1"},{"provider":"p2"},{"provider":"p3"},)"
      R"({"provider":"p4"},{"provider":"p5"},{"provider":"p6"},{"provider":"p7"},{"provider":"p8"},)"
      R"({"provider":"p9"},{"provider":"p10"}]}}})";
  const struct {
    std::vector<support::HttpHeader> headers;
    std::string body;
    // Parts appear in a fixed order after the status, and a part that is missing or fails the
    // redaction leaves no gap. X-Request-Id wins over Request-Id even when it comes second, and
    // header names match in any case. Within metadata provider_name goes before provider, but
    // within an attempt provider goes before provider_name, hence "b,c" in the last row.
    std::string detail;
  } cases[] = {
      {{}, "<html>busy</html>", "status=429"},
      {{{"Request-Id", "r2"}, {"X-Request-Id", "r1"}}, "", "status=429; request=r1"},
      {{{"request-id", "r2"}}, "", "status=429; request=r2"},
      {{{"x-request-id", "bad\x01"}}, "", "status=429"},
      {{},
       R"({"error":{"metadata":{"generation_id":")" + long_id + R"(","provider_name":"P"}}})",
       "status=429; provider=P"},
      {{}, R"({"error":{"metadata":{"generation_id":"gen 1","provider":"Q"}}})", "status=429; provider=Q"},
      {{}, R"({"error":{"metadata":{"generation_id":"gen@1"}}})", "status=429"},
      {{},
       R"({"error":{"metadata":{"generation_id":"gen-1","provider_name":"N","provider":"P"}}})",
       "status=429; generation=gen-1; provider=N"},
      // provider_name present but not a string: no fall-back to provider.
      {{}, R"({"error":{"metadata":{"provider_name":7,"provider":"P"}}})", "status=429"},
      {{}, ten_attempts, "status=429; attempts=p1,p2,p3,p4,p5,p6,p7,p8"},
      {{},
       R"({"error":{"metadata":{"provider_attempts":[{"provider_name":"a","provider":"b"},{"provider_name":"c"},)"
       R"({"provider":"x y"},5]}}})",
       "status=429; attempts=b,c"},
  };
  for (const auto& c : cases) {
    const auto error = provider_response_error(openrouter(true), 429, c.headers, c.body);
    EXPECT_EQ(error.code.text(), "providerUnavailable");
    EXPECT_EQ(error.detail, c.detail) << c.body;
  }
  // This body would give "provider=P", so the bare "429" below shows that it is ignored when
  // diagnostics are off or when another provider is configured.
  const std::string body = R"({"error":{"metadata":{"provider_name":"P"}}})";
  EXPECT_EQ(provider_response_error(openrouter(false), 429, {}, body).detail, "429");
  auto other = openrouter(true);
  other.provider = AiProvider::open_ai;
  EXPECT_EQ(provider_response_error(other, 429, {}, body).detail, "429");
  // With diagnostics on, even a 401 carries a detail, although response_error gives that status
  // none.
  EXPECT_EQ(provider_response_error(openrouter(true), 401, {}, body).detail, "status=401; provider=P");
}

// A text is returned whole or not at all, never shortened or cleaned: 128 characters pass and 129
// do not. Spaces, "@", non-ASCII bytes and the empty text are refused.
TEST(RedactedDiagnosticValue, PassesWholeSafeTextsOnly) {
  const struct {
    std::string text;
    bool passes;
  } cases[] = {
      {"gen-abc.1/2:3_x", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {"a b", false},
      {"a@b", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redacted_diagnostic_value(c.text), c.passes ? std::optional(c.text) : std::nullopt) << c.text;
  }
}

// Three things must hold together: status 400, a mention of the effort or reasoning parameter, and
// wording that refuses it. "reasoning tokens exceeded the budget" has the mention without the
// refusal, "invalid model" the reverse, and the 422 row fails on its status alone. The upper-case
// row shows that case is ignored.
TEST(RejectedEffort, NeedsA400ThatNamesTheEffortAndRefusesIt) {
  const struct {
    std::uint16_t status;
    std::string body;
    bool rejected;
  } cases[] = {
      {400, R"({"error":{"message":"Unsupported value: 'reasoning_effort' does not support 'none'."}})", true},
      {400, R"({"error":{"message":"Unknown parameter: 'reasoning'."}})", true},
      {400, R"({"error":{"message":"The EFFORT level is NOT PERMITTED here"}})", true},
      {400, R"({"error":{"message":"reasoning tokens exceeded the budget"}})", false},
      {400, R"({"error":{"message":"invalid model"}})", false},
      {422, R"({"error":{"message":"Unsupported value: 'reasoning_effort'"}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rejected_effort(c.status, c.body), c.rejected) << c.body;
}

TEST(RejectedStructuredOutput, RecognisesRefusalsOfTheModeInUse) {
  using enum AiStructuredOutputMode;
  // Names the parameter without any refusing words in the message; with status 400 that is enough
  // while a JSON mode is in use.
  const std::string param = R"({"error":{"message":"bad request","param":"response_format"}})";
  // Carries no refusing words either, and counts with 422 but not with 400.
  const std::string schema_only = R"({"detail":"json_schema"})";
  const struct {
    std::uint16_t status;
    std::string body;
    // The mode the request was sent with. With prompt_only or no mode at all, the same answer that
    // counts for the JSON modes is not a refusal.
    std::optional<AiStructuredOutputMode> mode;
    bool rejected;
  } cases[] = {
      {400, param, json_schema, true},
      {400, param, json_object, true},
      {400, param, prompt_only, false},
      {400, param, std::nullopt, false},
      {500, param, json_schema, false},
      {422, schema_only, json_schema, true},
      {400, schema_only, json_schema, false},
      {400, R"({"error":{"message":"response_format is deprecated, use text.format"}})", json_schema, false},
      {400, R"({"warning":"response_format is deprecated"})", json_schema, false},
      {400, R"({"error":{"type":"invalid_request_error","message":"Invalid schema for response_format 'reply'"}})",
       json_schema, true},
      {400, R"({"error":{"type":"validation_error","message":"output_config.format: wrong type"}})", json_object, true},
      {400, R"({"error":{"message":"response_format sunset soon: unsupported"}})", json_schema, false},
      // The error member does not settle it: the whole body does.
      {400, R"({"error":{"type":"other","message":"format type json_schema is unsupported"}})", json_schema, true},
      {400, R"({"error":{"message":"format.type: unknown"}})", json_schema, true},
      {400, R"({"error":{"message":"messages must not be empty"}})", json_schema, false},
      {400, "not json: response_format is not supported", json_schema, true},
  };
  for (const auto& c : cases) {
    // Deprecation and sunset notices must stay false even when they name response_format, and even
    // when "unsupported" follows in the same message. The last row shows that a body which is not
    // JSON is still searched as plain text.
    EXPECT_EQ(rejected_structured_output(c.status, c.body, c.mode), c.rejected) << c.status << " " << c.body;
  }
}

}  // namespace
}  // namespace pelmor::ai
