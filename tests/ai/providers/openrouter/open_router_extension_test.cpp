/*
 * Exercises the OpenRouter hooks on both sides of a call: settings become a provider object in the
 * request body, headers are appended, and cost, billing and routing are read back from the reply.
 * A last test passes a catalogue entry through the extension's own model reader. Request bodies
 * are compared as dumped text, which works because nlohmann::json keeps object keys in
 * alphabetical order.
 */
#include "ai/providers/openrouter/open_router_extension.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "build_settings.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The body is a by-value copy that extend_request edits in place. It defaults to an empty object
// rather than a default-constructed json, which would be null.
std::string routed(const OpenRouterSettings& settings, json body = json::object()) {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_router;
  config.open_router = settings;
  open_router_extension().extend_request(config, body);
  return body.dump();
}

TEST(OpenRouterExtension, DefaultSettingsAskForNoDataCollection) {
  EXPECT_EQ(routed({}), R"({"provider":{"allow_fallbacks":true,"data_collection":"deny","require_parameters":true}})");
}

TEST(OpenRouterExtension, TurnsTheProfileOptionsIntoTheProviderObject) {
  // Each expected text is only the inner provider object; the loop wraps it. Strict privacy adds
  // zdr to the denied data collection, while account_default writes neither key. Provider lists
  // pass through unedited, including the repeated "b" and the spaces in " d ". A limit is sent as
  // a number, so "0.000002" appears as 2e-06. "inf" parses, but JSON has no infinity and the dump
  // writes null. Text that does not parse as a number is left out, and max_price disappears when
  // neither price is readable.
  const struct {
    OpenRouterSettings settings;
    const char* provider;
  } cases[] = {
      {{.privacy = OpenRouterPrivacy::strict_zdr},
       R"({"allow_fallbacks":true,"data_collection":"deny","require_parameters":true,"zdr":true})"},
      {{.privacy = OpenRouterPrivacy::account_default, .allow_fallbacks = false, .require_parameters = false},
       R"({"allow_fallbacks":false,"require_parameters":false})"},
      {{.privacy = OpenRouterPrivacy::account_default, .routing_strategy = OpenRouterRoutingStrategy::price},
       R"({"allow_fallbacks":true,"require_parameters":true,"sort":"price"})"},
      {{.privacy = OpenRouterPrivacy::account_default, .routing_strategy = OpenRouterRoutingStrategy::latency},
       R"({"allow_fallbacks":true,"require_parameters":true,"sort":"latency"})"},
      {{.privacy = OpenRouterPrivacy::account_default, .routing_strategy = OpenRouterRoutingStrategy::throughput},
       R"({"allow_fallbacks":true,"require_parameters":true,"sort":"throughput"})"},
      {{.privacy = OpenRouterPrivacy::account_default,
        .preferred_providers = {"b", "a", "b"},
        .allowed_providers = {"c"},
        .ignored_providers = {" d "}},
       R"({"allow_fallbacks":true,"ignore":[" d "],"only":["c"],"order":["b","a","b"],"require_parameters":true})"},
      {{.privacy = OpenRouterPrivacy::account_default, .max_prompt_price = "0.000002"},
       R"({"allow_fallbacks":true,"max_price":{"prompt":2e-06},"require_parameters":true})"},
      {{.privacy = OpenRouterPrivacy::account_default, .max_prompt_price = "inf", .max_completion_price = "1"},
       R"({"allow_fallbacks":true,"max_price":{"completion":1.0,"prompt":null},"require_parameters":true})"},
      {{.privacy = OpenRouterPrivacy::account_default, .max_prompt_price = " 0.1", .max_completion_price = "abc"},
       R"({"allow_fallbacks":true,"require_parameters":true})"},
      {{.privacy = OpenRouterPrivacy::account_default,
        .preferred_max_latency = "2.5",
        .preferred_min_throughput = "-Infinity"},
       R"({"allow_fallbacks":true,"preferred_max_latency":2.5,"preferred_min_throughput":null,"require_parameters":true})"},
      {{.privacy = OpenRouterPrivacy::account_default, .preferred_max_latency = "1s", .diagnostics = true},
       R"({"allow_fallbacks":true,"require_parameters":true})"},
  };
  for (const auto& [settings, provider] : cases) {
    EXPECT_EQ(routed(settings), std::string(R"({"provider":)") + provider + "}") << provider;
  }
}

TEST(OpenRouterExtension, RewritesTheReasoningEffortAndReplacesAnEarlierProvider) {
  const OpenRouterSettings plain{.privacy = OpenRouterPrivacy::account_default};
  const std::string provider = R"("provider":{"allow_fallbacks":true,"require_parameters":true})";
  // The effort moves into a reasoning object with exclude set, and the flat key is gone. The
  // earlier provider "x" is replaced, not merged.
  EXPECT_EQ(routed(plain, {{"model", "m"}, {"reasoning_effort", "high"}, {"provider", "x"}}),
            R"({"model":"m",)" + provider + R"(,"reasoning":{"effort":"high","exclude":true}})");
  // With "none" there is no reasoning to hide, so exclude is not written.
  EXPECT_EQ(routed(plain, {{"reasoning_effort", "none"}}), "{" + provider + R"(,"reasoning":{"effort":"none"}})");
  // An effort that is not a string is removed without producing a reasoning object.
  EXPECT_EQ(routed(plain, {{"reasoning_effort", 3}}), "{" + provider + "}");
  // A reasoning object already in the body stays as it was.
  EXPECT_EQ(routed(plain, {{"reasoning", {{"effort", "low"}}}}), "{" + provider + R"(,"reasoning":{"effort":"low"}})");
}

TEST(OpenRouterExtension, ReadsCostBillingAndRoutingFromTheReply) {
  // A first source that is present hides the second even if its value is unusable: is_byok "yes"
  // leaves byok absent although byok is true, and a null top-level provider masks the "X" under
  // usage. A cost of 0 is a real value, distinct from no cost, whereas the string "1" is not
  // accepted as one.
  const struct {
    const char* reply;
    std::optional<double> cost;
    std::optional<bool> byok;
    std::optional<std::string> provider;
    std::optional<std::string> model;
  } cases[] = {
      {R"({"usage":{"cost":0,"is_byok":"yes","byok":true},"model":"a/b"})", 0.0, std::nullopt, std::nullopt, "a/b"},
      {R"({"usage":{"cost":0.0012,"byok":true,"provider":"X"}})", 0.0012, true, "X", std::nullopt},
      {R"({"provider":null,"usage":{"cost":"1","is_byok":false,"provider":"X"},"model":7})", std::nullopt, false,
       std::nullopt, std::nullopt},
      {R"({"provider":"Y","usage":{"provider":"X"}})", std::nullopt, std::nullopt, "Y", std::nullopt},
      {R"({"usage":null})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Starting with values already set proves that a reply lacking a member clears the field
    // instead of leaving the old one; input_tokens must survive.
    ProviderResult result{
        .usage = {.input_tokens = 3, .cost = 9.0, .byok = true}, .routed_provider = "old", .routed_model = "adapter's"};
    open_router_extension().extend_result(json::parse(c.reply), result);
    EXPECT_EQ(result.usage.cost, c.cost) << c.reply;
    EXPECT_EQ(result.usage.byok, c.byok) << c.reply;
    EXPECT_EQ(result.routed_provider, c.provider) << c.reply;
    EXPECT_EQ(result.routed_model, c.model) << c.reply;
    EXPECT_EQ(result.usage.input_tokens, 3u) << c.reply;
  }
}

TEST(OpenRouterExtension, AppendsTheThreeIdentifyingHeaders) {
  const auto request = open_router_extension().add_headers({.headers = {{"Authorization", "Bearer k", true}}});
  // Stops the test here on a wrong count, since the indexing below would run past the end.
  ASSERT_EQ(request.headers.size(), 4u);
  EXPECT_EQ(request.headers[0].name, "Authorization");
  EXPECT_EQ(request.headers[1].name, "HTTP-Referer");
  EXPECT_EQ(request.headers[1].value, build_settings::website_url);
  EXPECT_TRUE(request.headers[1].value.starts_with("https://"));
  EXPECT_EQ(request.headers[2].name, "X-OpenRouter-Title");
  EXPECT_EQ(request.headers[2].value, "Pelmor");
  EXPECT_EQ(request.headers[3].name, "X-OpenRouter-Categories");
  EXPECT_EQ(request.headers[3].value, "programming-app");
}

TEST(OpenRouterExtension, ReadsCatalogueEntriesAsOpenRouterDescribesThem) {
  const auto model =
      open_router_extension().normalise_model(json::parse(R"({"id":"a/b","performance":{"latency":850}})"));
  ASSERT_TRUE(model);
  // The catalogue's 850 is divided by 1000.
  EXPECT_EQ(model->latency, 0.85);
}

}  // namespace
}  // namespace pelmor::ai
