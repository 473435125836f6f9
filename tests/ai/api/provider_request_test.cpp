/*
 * Pins down how a provider request gets its URL and its credentials. The URL comes from the
 * endpoint, a path template and the model or deployment; authentication takes a request with its
 * own headers and returns one with the key and the extra headers added. Both report a bad setting
 * as an error code. Within a test one configuration is altered step by step, so later checks
 * depend on values that earlier ones left in it.
 */
#include "ai/api/provider_request.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::ai {
namespace {

std::string code_of(const AiError& error) { return std::string(error.code.text()); }

EffectiveAiConfiguration configuration(std::string endpoint, std::string model = "gpt-x") {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_ai;
  config.endpoint = std::move(endpoint);
  config.model = std::move(model);
  return config;
}

TEST(EndpointWithPath, AppendsTheTemplateAsEncodedSegments) {
  // Empty segments vanish, so "chat//completions/" ends as "/chat/completions". A placeholder
  // counts only as a whole segment: "/x{model}y" stays literal and its braces are encoded. A slash
  // inside the model becomes %2F, which keeps the model one segment, while its colons stay as they
  // are.
  const struct {
    std::string endpoint;
    std::string model;
    std::string path;
    std::string url;
  } cases[] = {
      {"https://api.example.com/v1", "m", "/chat/completions", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/v1/", "m", "/chat/completions", "https://api.example.com/v1/chat/completions"},
      {" https://api.example.com ", "m", "chat//completions/", "https://api.example.com/chat/completions"},
      {"https://bedrock-runtime.eu-west-2.amazonaws.com", "anthropic.claude-3-haiku-20240307-v1:0",
       "/model/{model}/converse",
       "https://bedrock-runtime.eu-west-2.amazonaws.com/model/anthropic.claude-3-haiku-20240307-v1:0/converse"},
      {"https://h.example", "arn:aws:bedrock:x:inference-profile/us.x-v1:0", "/model/{model}/converse",
       "https://h.example/model/arn:aws:bedrock:x:inference-profile%2Fus.x-v1:0/converse"},
      {"https://h.example", "a b%?#", "/m/{model}", "https://h.example/m/a%20b%25%3F%23"},
      {"https://h.example", "m", "/x{model}y", "https://h.example/x%7Bmodel%7Dy"},
  };
  for (const auto& c : cases) {
    const auto url = endpoint_with_path(configuration(c.endpoint, c.model), c.path);
    ASSERT_TRUE(url) << c.path << " " << code_of(url.error());
    EXPECT_EQ(*url, c.url) << c.endpoint << " " << c.path;
  }
}

TEST(EndpointWithPath, AzureNeedsADeploymentAndCarriesTheApiVersion) {
  auto azure = configuration("https://r.openai.azure.com/openai");
  azure.provider = AiProvider::azure_open_ai;
  azure.azure_deployment = "my deploy";
  azure.azure_api_version = "2024-10-21";
  const auto url = endpoint_with_path(azure, "/deployments/{deployment}/chat/completions");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://r.openai.azure.com/openai/deployments/my%20deploy/chat/completions?api-version=2024-10-21");

  // A blank deployment is refused for Azure even though this template has no {deployment} in it.
  azure.azure_deployment = "  ";
  EXPECT_EQ(code_of(endpoint_with_path(azure, "/chat/completions").error()), "deploymentRequired");
  // An unknown placeholder gets the same code, here with a provider that has no deployment.
  EXPECT_EQ(code_of(endpoint_with_path(configuration("https://h.example"), "/a/{foo}").error()), "deploymentRequired");
  EXPECT_EQ(code_of(endpoint_with_path(configuration("https://h.example", " \t"), "/m/{model}").error()),
            "modelRequired");
  EXPECT_EQ(code_of(endpoint_with_path(configuration("https://h.example/?q=1"), "/x").error()), "endpointInvalid");
  EXPECT_EQ(code_of(endpoint_with_path(configuration("ftp://h.example"), "/x").error()), "endpointSchemeInvalid");
}

// Keeps order and repeated names, which a map would lose.
std::vector<std::pair<std::string, std::string>> pairs(const ProviderRequest& request) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& header : request.headers) out.emplace_back(header.name, header.value);
  return out;
}

TEST(Authenticate, AddsTheKeyByModeAndThenEveryExtraHeader) {
  auto config = configuration("https://h.example");
  // Given as X-B, X-A, content-type, but expected below in name order, with capitals before small
  // letters.
  config.extra_headers = {{"X-B", "2"}, {"X-A", "1"}, {"content-type", "text/plain"}};
  ProviderRequest request;
  request.headers = {{"content-type", "application/json"}};

  auto bearer = authenticate(request, config, "sk-1");
  ASSERT_TRUE(bearer);
  // The request's own content-type stays first and the extra one is added, not merged. The outer
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(pairs(*bearer), (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"},
                                                                              {"Authorization", "Bearer sk-1"},
                                                                              {"X-A", "1"},
                                                                              {"X-B", "2"},
                                                                              {"content-type", "text/plain"}}));
  EXPECT_TRUE(bearer->headers[1].sensitive);

  config.auth_mode = AiAuthMode::header;
  config.auth_header = "api-key";
  // A tab inside the key is accepted; the control characters \x01 and \x7f further down are not.
  const auto header = authenticate(request, config, "k\tey");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->headers[1].name, "api-key");
  EXPECT_EQ(header->headers[1].value, "k\tey");
  // One header of the request plus three extra ones make 4.
  EXPECT_EQ(authenticate(request, config, "").value().headers.size(), 4u) << "no key, still the extra headers";
  const auto refused = authenticate(request, config, "SENTINEL-KEY-41c2\x01");
  ASSERT_FALSE(refused);
  EXPECT_EQ(write_ai_error_json(refused.error()), R"({"code":"apiKeyInvalid"})") << "the key stays out";
  EXPECT_EQ(code_of(authenticate(request, config, "k\x7f").error()), "apiKeyInvalid");
  config.auth_header = "bad name";
  EXPECT_EQ(code_of(authenticate(request, config, "k").error()), "authHeaderInvalid");

  // The unusable header name set above is still in place, yet neither mode looks at it or adds the
  // key.
  for (const auto mode : {AiAuthMode::aws_sig_v4, AiAuthMode::none}) {
    config.auth_mode = mode;
    EXPECT_EQ(authenticate(request, config, "k").value().headers.size(), 4u);
  }

  // For Bedrock in bearer mode a JSON pair of access keys is refused, while a plain key passes.
  config.auth_mode = AiAuthMode::bearer;
  config.provider = AiProvider::bedrock;
  EXPECT_EQ(code_of(authenticate(request, config, R"({"accessKeyId":"A","secretAccessKey":"S"})").error()),
            "apiKeyInvalid");
  EXPECT_TRUE(authenticate(request, config, "bedrock-api-key"));
}

}  // namespace
}  // namespace pelmor::ai
