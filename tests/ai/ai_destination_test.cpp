/*
 * Pins down how an AI endpoint is validated and what is derived from it: the authority, the
 * loopback answer, the consent key and the credential scope. The tests build configurations
 * through one helper and compare the results with literal text, so a change of spelling fails here
 * even when the meaning stays the same. The last test covers the ChatGPT route, whose fields must
 * match a fixed set exactly.
 */
#include "ai/ai_destination.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ai/ai_public_endpoints.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {
namespace {

// Sets only what the destination is derived from; the remaining fields keep their defaults, and
// tests that need others assign them afterwards.
EffectiveAiConfiguration configuration(AiProvider provider, std::string endpoint, std::string profile_id = "default") {
  EffectiveAiConfiguration c;
  c.provider = provider;
  c.endpoint = std::move(endpoint);
  c.profile_id = std::move(profile_id);
  return c;
}

TEST(AiDestination, ValidatesEndpointsAndJudgesTheAddressItWillSend) {
  constexpr std::optional<AiErrorCode> valid = std::nullopt;
  const struct {
    std::string endpoint;
    std::optional<AiErrorCode> error;
    std::string authority;  // when valid
  } cases[] = {
      {"  https://api.example.com/v1/  ", valid, "https://api.example.com"},
      {"HTTPS://H:443", valid, "https://h"},
      {"https://h:8443/x", valid, "https://h:8443"},
      {"http://LOCALHOST:1", valid, "http://localhost:1"},
      {"http://127.0.0.2:8080/v1", valid, "http://127.0.0.2:8080"},
      {"http://[::1]:1234", valid, "http://[::1]:1234"},
      {"http://2130706433:80/", valid, "http://127.0.0.1"},  // the IPv4 address in one number
      {"http://0x7f.1:9/", valid, "http://127.0.0.1:9"},
      {"http://\uFF11\uFF12\uFF17.0.0.1:5/", valid, "http://127.0.0.1:5"},  // full-width digits
      {"https://B\u00FCcher.example", valid, "https://xn--bcher-kva.example"},
      {"http://\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54.evil/", error_code::insecure_remote_endpoint, ""},
      {"http://192.168.1.20:8080", error_code::insecure_remote_endpoint, ""},
      {"http://localhost.evil:1", error_code::insecure_remote_endpoint, ""},
      {"http://[::ffff:127.0.0.1]:1", error_code::insecure_remote_endpoint, ""},
      {"http://128.0.0.1", error_code::insecure_remote_endpoint, ""},
      {"ftp://files.example/", error_code::endpoint_scheme_invalid, ""},
      {"file:///tmp/x", error_code::endpoint_scheme_invalid, ""},
      {"host/v1", error_code::endpoint_invalid, ""},
      {"", error_code::endpoint_invalid, ""},
      {"https://user@h/v1", error_code::endpoint_credentials_forbidden, ""},
      {"https://:secret@h/v1", error_code::endpoint_credentials_forbidden, ""},
      {"https://h/v1?a=1", error_code::endpoint_invalid, ""},
      {"https://h/v1?", error_code::endpoint_invalid, ""},
      {"https://h/v1#", error_code::endpoint_invalid, ""},
      {"https://h/v1#top", error_code::endpoint_invalid, ""},
      {"https://", error_code::endpoint_invalid, ""},
  };
  for (const auto& c : cases) {
    const auto url = validate_endpoint(c.endpoint);
    const EffectiveAiConfiguration config = configuration(AiProvider::open_ai_compatible, c.endpoint);
    if (!c.error) {
      // Fatal, so a refused endpoint ends the test here; the error is read for the message only
      // when the assertion fails.
      ASSERT_TRUE(url.has_value()) << c.endpoint << ": " << url.error().code.text();
      EXPECT_EQ(config.destination_authority(), c.authority) << c.endpoint;
      continue;
    }
    ASSERT_FALSE(url.has_value()) << c.endpoint;
    EXPECT_EQ(url.error(), ai_error(*c.error)) << c.endpoint;
    // The loopback question has only yes or no for an answer, so a refused endpoint must say no,
    // while the three calls after it pass on the same error as the validation.
    EXPECT_FALSE(config.endpoint_is_loopback()) << c.endpoint;
    EXPECT_EQ(config.destination_authority().error(), ai_error(*c.error)) << c.endpoint;
    EXPECT_EQ(config.consent_key().error(), ai_error(*c.error)) << c.endpoint;
    EXPECT_EQ(config.credential_scope().error(), ai_error(*c.error)) << c.endpoint;
  }
  // The surrounding blanks go, but the path keeps its trailing slash.
  EXPECT_EQ(validate_endpoint(" https://h/v1/ ")->path, "/v1/");
}

TEST(AiDestination, LoopbackIsLocalhostAny127AddressAndTheIpv6LoopbackOnly) {
  for (const std::string endpoint :
       {"http://localhost/", "https://LocalHost:9/", "http://127.255.0.1/", "https://[0:0:0:0:0:0:0:1]/"}) {
    EXPECT_TRUE(configuration(AiProvider::ollama, endpoint).endpoint_is_loopback()) << endpoint;
  }
  for (const std::string endpoint : {"https://localhost.example/", "https://127.example/", "https://[::2]/",
                                     "https://[::ffff:7f00:1]/", "https://example.com/"}) {
    EXPECT_FALSE(configuration(AiProvider::ollama, endpoint).endpoint_is_loopback()) << endpoint;
  }
}

// The consent key is the provider and the authority with its scheme; the credential scope is the
// profile, the provider and the host with its port, without the scheme.
TEST(AiDestination, ConsentKeysAndCredentialScopesHaveTheirStoredForms) {
  const EffectiveAiConfiguration ollama = configuration(AiProvider::ollama, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(ollama.destination_authority(), "http://127.0.0.1:11434");
  EXPECT_EQ(ollama.consent_key(), "Ollama:http://127.0.0.1:11434");
  EXPECT_EQ(ollama.credential_scope(), "default:Ollama:127.0.0.1:11434");
  EXPECT_TRUE(ollama.endpoint_is_loopback());

  // The host is in lower case in both forms, and no port appears because the endpoint names none.
  const EffectiveAiConfiguration router = configuration(AiProvider::open_router, "https://H/api/v1", "work");
  EXPECT_EQ(router.consent_key(), "OpenRouter:https://h");
  EXPECT_EQ(router.credential_scope(), "work:OpenRouter:h");

  EXPECT_EQ(configuration(AiProvider::lm_studio, "http://[::1]:1234/v1").credential_scope(),
            "default:LmStudio:[::1]:1234");

  // Two profiles with the same destination share a consent key but keep separate credentials.
  const EffectiveAiConfiguration first = configuration(AiProvider::open_ai, "https://proxy.example/v1", "a");
  const EffectiveAiConfiguration second = configuration(AiProvider::open_ai, "https://proxy.example/v1", "b");
  EXPECT_EQ(first.consent_key(), second.consent_key());
  EXPECT_NE(first.credential_scope(), second.credential_scope());

  // The reverse case: https and http on the same host and port share a credential scope, yet each
  // needs a consent key of its own.
  const EffectiveAiConfiguration secure = configuration(AiProvider::ollama, "https://127.0.0.1:8443/v1");
  const EffectiveAiConfiguration plain = configuration(AiProvider::ollama, "http://127.0.0.1:8443/v1");
  EXPECT_EQ(secure.credential_scope(), plain.credential_scope());
  EXPECT_NE(secure.consent_key(), plain.consent_key());
}

TEST(AiDestination, AChatGptConfigurationMustBeTheFixedRouteUnchanged) {
  // The one accepted combination. It is asserted before anything is changed, so a refusal below
  // can be put down to the change alone.
  EffectiveAiConfiguration route = configuration(AiProvider::chat_gpt, std::string(public_endpoint::open_ai));
  route.api_style = AiApiStyle::responses;
  route.request_path = "/responses";
  route.models_path = "/models";
  route.auth_mode = AiAuthMode::bearer;
  route.auth_header = "Authorization";
  ASSERT_TRUE(route.validate_chatgpt_route().has_value());

  using Change = void (*)(EffectiveAiConfiguration&);
  // One change per entry, among them near misses such as a trailing slash, a leading blank and a
  // header name in another case: the comparison is exact and nothing is normalised first.
  const Change changes[] = {
      [](EffectiveAiConfiguration& c) { c.endpoint += "/"; },
      [](EffectiveAiConfiguration& c) { c.endpoint = " " + c.endpoint; },
      [](EffectiveAiConfiguration& c) { c.api_style = AiApiStyle::chat_completions; },
      [](EffectiveAiConfiguration& c) { c.request_path = "/responses/"; },
      [](EffectiveAiConfiguration& c) { c.models_path = "/models/user"; },
      [](EffectiveAiConfiguration& c) { c.auth_mode = AiAuthMode::header; },
      [](EffectiveAiConfiguration& c) { c.auth_header = "authorization"; },
      [](EffectiveAiConfiguration& c) { c.extra_headers = {{"X-Extra", "1"}}; },
      [](EffectiveAiConfiguration& c) { c.max_tokens_field = "max_output_tokens"; },
      [](EffectiveAiConfiguration& c) { c.has_environment_api_key = true; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // A fresh copy each time, so the changes do not add up and hide one another.
    EffectiveAiConfiguration changed = route;
    changes[i](changed);
    EXPECT_EQ(changed.validate_chatgpt_route(), std::unexpected(ai_error(error_code::chat_gpt_configuration_invalid)))
        << "change " << i;
    // With the provider switched to OpenAI the same altered configuration passes, which shows that
    // the fixed route binds the ChatGPT provider and not this one.
    changed.provider = AiProvider::open_ai;
    EXPECT_TRUE(changed.validate_chatgpt_route().has_value()) << "change " << i;
  }
}

}  // namespace
}  // namespace pelmor::ai
