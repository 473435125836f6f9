/*
 * Runs tables of requests and configurations through the two validators and compares each result
 * with an error code, or "ok". validate_configuration takes what a form sends;
 * validate_effective_configuration takes the configuration in force and is also told whether a
 * model is required. Most cases carry a single fault, so the code names the rule that was broken.
 * A few carry two, and the code returned shows which check comes first, so reordering the checks
 * breaks them.
 */
#include "ai/commands/configuration_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/ai_public_endpoints.h"

namespace pelmor::ai {
namespace {

std::string outcome(const std::expected<void, AiError>& checked) {
  return checked ? "ok" : std::string(checked.error().code.text());
}

// An empty endpoint stands for the provider's default where it has one. The model is filled and
// the optional parts are left unset, so a case fails for what it changes.
SaveAiConfigurationRequest request(AiProvider provider, std::string endpoint = "") {
  SaveAiConfigurationRequest r;
  r.provider = provider;
  r.endpoint = std::move(endpoint);
  r.model = "m";
  return r;
}

// Starts from a bare ChatGPT request and changes fields. The fixed route may be left out or
// repeated exactly; a trailing slash on the endpoint is already a different route.
TEST(ValidateConfiguration, AChatGptRequestMayOnlyRepeatTheFixedRoute) {
  const std::string base(public_endpoint::open_ai);
  const struct {
    const char* name;
    // A plain function pointer takes lambdas without captures, so the cases name the public
    // endpoint themselves instead of using a local.
    void (*change)(SaveAiConfigurationRequest&);
    const char* expected;
  } cases[] = {
      {"empty endpoint", [](SaveAiConfigurationRequest&) {}, "ok"},
      {"the route repeated",
       [](SaveAiConfigurationRequest& r) {
         // Each field repeats the fixed value or is empty, and an empty path or output field
         // counts as not given. An API key differs: the case further down sends an empty one and
         // is refused.
         r.endpoint = std::string(public_endpoint::open_ai);
         r.api_style = AiApiStyle::responses;
         r.auth_mode = AiAuthMode::bearer;
         r.request_path = "/responses";
         r.models_path = "";
         r.auth_header = "Authorization";
         r.max_tokens_field = "";
       },
       "ok"},
      {"base with a slash",
       [](SaveAiConfigurationRequest& r) { r.endpoint = std::string(public_endpoint::open_ai) + "/"; },
       "chatGptConfigurationInvalid"},
      {"chat completions", [](SaveAiConfigurationRequest& r) { r.api_style = AiApiStyle::chat_completions; },
       "chatGptConfigurationInvalid"},
      {"header mode", [](SaveAiConfigurationRequest& r) { r.auth_mode = AiAuthMode::header; },
       "chatGptConfigurationInvalid"},
      {"an empty key", [](SaveAiConfigurationRequest& r) { r.api_key = ""; }, "chatGptConfigurationInvalid"},
      {"an output field", [](SaveAiConfigurationRequest& r) { r.max_tokens_field = "max_tokens"; },
       "chatGptConfigurationInvalid"},
      {"another path", [](SaveAiConfigurationRequest& r) { r.request_path = "/chat"; }, "chatGptConfigurationInvalid"},
  };
  for (const auto& c : cases) {
    // A fresh request for each case keeps one change from leaking into the next.
    auto r = request(AiProvider::chat_gpt);
    c.change(r);
    EXPECT_EQ(outcome(validate_configuration(r)), c.expected) << c.name;
  }
}

TEST(ValidateConfiguration, EndpointsPathsAndOpenRouterOptionsInOrder) {
  // OpenAI has a default endpoint, so with the endpoint empty the path is what decides the
  // outcome.
  const auto with_path = [](std::string path) {
    auto r = request(AiProvider::open_ai);
    r.request_path = std::move(path);
    return r;
  };
  // Creates the options with their defaults and lets the case change them, so a refusal comes from
  // the changed option.
  const auto open_router = [](void (*change)(OpenRouterSettings&)) {
    auto r = request(AiProvider::open_router);
    r.open_router.emplace();
    change(*r.open_router);
    return r;
  };
  // Holds two faults, an endpoint that is no URL and a path without a slash, and still passes
  // because the provider is disabled.
  auto disabled = request(AiProvider::disabled, "not a url");
  disabled.request_path = "no slash";
  // The price of -1 is refused for OpenRouter, but here the provider is OpenAI and the options are
  // not looked at.
  auto not_checked = request(AiProvider::open_ai);
  not_checked.open_router = OpenRouterSettings{.max_prompt_price = "-1"};
  auto models_path = request(AiProvider::open_ai);
  models_path.models_path = "/m#x";
  // The limits are tested at their edges. A price of "0" passes while a latency of "0" is refused
  // and "0.5" passes. A provider name may have 128 bytes but not 129. The C1 control U+0085 takes
  // two bytes in UTF-8, 0xC2 0x85, so a check of single bytes below 0x20 would miss it.
  const struct {
    const char* name;
    SaveAiConfigurationRequest r;
    const char* expected;
  } cases[] = {
      {"disabled passes whatever it holds", disabled, "ok"},
      {"azure needs an endpoint", request(AiProvider::azure_open_ai), "endpointRequired"},
      {"a compatible server needs one", request(AiProvider::open_ai_compatible, " \t"), "endpointRequired"},
      {"others have a default", request(AiProvider::mistral), "ok"},
      {"endpoint checked", request(AiProvider::open_ai, "ftp://host"), "endpointSchemeInvalid"},
      {"plain http away from here", request(AiProvider::ollama, "http://example.com"), "insecureRemoteEndpoint"},
      {"the endpoint comes before the paths",
       [&] {
         // Both the path and the endpoint are wrong; the endpoint's code comes back, so it is
         // checked first.
         auto r = with_path("v1");
         r.endpoint = "http://user@localhost";
         return r;
       }(),
       "endpointCredentialsForbidden"},
      {"path without a slash", with_path("v1"), "routeInvalid"},
      {"path with a query", with_path("/x?y"), "routeInvalid"},
      {"path with a leading blank", with_path(" /x"), "routeInvalid"},
      {"empty path", with_path(""), "ok"},
      {"models path with a fragment", models_path, "routeInvalid"},
      {"price zero", open_router([](OpenRouterSettings& o) { o.max_prompt_price = "0"; }), "ok"},
      {"negative price", open_router([](OpenRouterSettings& o) { o.max_prompt_price = "-1"; }), "routeInvalid"},
      {"infinite price", open_router([](OpenRouterSettings& o) { o.max_completion_price = "inf"; }), "routeInvalid"},
      {"no number", open_router([](OpenRouterSettings& o) { o.max_completion_price = "NaN"; }), "routeInvalid"},
      {"words", open_router([](OpenRouterSettings& o) { o.max_prompt_price = "abc"; }), "routeInvalid"},
      {"price with a blank", open_router([](OpenRouterSettings& o) { o.max_prompt_price = " 1"; }), "routeInvalid"},
      {"latency zero", open_router([](OpenRouterSettings& o) { o.preferred_max_latency = "0"; }), "routeInvalid"},
      {"latency half", open_router([](OpenRouterSettings& o) { o.preferred_max_latency = "0.5"; }), "ok"},
      {"throughput negative", open_router([](OpenRouterSettings& o) { o.preferred_min_throughput = "-2"; }),
       "routeInvalid"},
      {"provider of 128 bytes",
       open_router([](OpenRouterSettings& o) { o.preferred_providers = {std::string(128, 'p')}; }), "ok"},
      {"provider of 129 bytes",
       open_router([](OpenRouterSettings& o) { o.allowed_providers = {std::string(129, 'p')}; }), "routeInvalid"},
      {"empty provider", open_router([](OpenRouterSettings& o) { o.ignored_providers = {"a", ""}; }), "routeInvalid"},
      {"provider with a tab", open_router([](OpenRouterSettings& o) { o.ignored_providers = {"a\tb"}; }),
       "routeInvalid"},
      {"provider with a C1 control", open_router([](OpenRouterSettings& o) { o.ignored_providers = {"a\u0085"}; }),
       "routeInvalid"},
      {"options of another provider are not checked", not_checked, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(validate_configuration(c.r)), c.expected) << c.name;
}

TEST(ValidateEffectiveConfiguration, SwitchEndpointRouteModelAndDeploymentInOrder) {
  // The endpoint is fine for the ordinary providers but is not the fixed ChatGPT route, which is
  // why the ChatGPT case needs no further change to fail.
  const auto configuration = [](AiProvider provider, std::string model = "m") {
    EffectiveAiConfiguration c;
    c.enabled = true;
    c.provider = provider;
    c.endpoint = "https://host/v1";
    c.model = std::move(model);
    return c;
  };
  auto off = configuration(AiProvider::open_ai);
  off.enabled = false;
  // The empty model is a second fault, and the endpoint's code still wins although a model is
  // required.
  auto bad_endpoint = configuration(AiProvider::open_ai, "");
  bad_endpoint.endpoint = "http://example.com";
  // Blanks count as no deployment, and the model "m" does not stand in for one.
  auto blank_deployment = configuration(AiProvider::azure_open_ai);
  blank_deployment.azure_deployment = "  ";
  // With a deployment named and no model required, the empty model passes.
  auto deployment = configuration(AiProvider::azure_open_ai, "");
  deployment.azure_deployment = "d";
  const struct {
    const char* name;
    EffectiveAiConfiguration c;
    bool model_required;
    const char* expected;
  } cases[] = {
      {"switched off", off, true, "notConfigured"},
      {"disabled", configuration(AiProvider::disabled), true, "notConfigured"},
      {"endpoint before model", bad_endpoint, true, "insecureRemoteEndpoint"},
      {"changed ChatGPT route", configuration(AiProvider::chat_gpt), false, "chatGptConfigurationInvalid"},
      {"blank model", configuration(AiProvider::open_ai, " "), true, "modelRequired"},
      {"blank model not needed", configuration(AiProvider::open_ai, " "), false, "ok"},
      {"azure without a deployment, with a model", blank_deployment, true, "deploymentRequired"},
      {"azure with a deployment and no model", deployment, false, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_effective_configuration(c.c, c.model_required)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace pelmor::ai
