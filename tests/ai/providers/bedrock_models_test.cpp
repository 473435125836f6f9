/*
 * Tests the pure parts of Bedrock model listing, without any network. One part turns the
 * configured runtime endpoint into the control-plane address that the listings are read from. The
 * other turns single JSON summaries, of foundation models and of inference profiles, into
 * AiModelInfo values, with fallbacks for absent fields and no value when the id is absent.
 */
#include "ai/providers/bedrock_models.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/ai_destination.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// Returns the whole expected value, so that the tests can compare address and error in one step.
std::expected<std::string, AiError> control_plane(const char* endpoint) {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::bedrock;
  config.endpoint = endpoint;
  return bedrock_control_plane_endpoint(config);
}

TEST(BedrockControlPlane, ReplacesTheRuntimeHost) {
  const auto invalid = std::unexpected(ai_error(error_code::endpoint_invalid));
  struct Case {
    const char* endpoint;
    std::expected<std::string, AiError> url;
  };
  // The host must begin with "bedrock-runtime." including the dot: a bare "bedrock-runtime", the
  // fips variant and a prefix further inside the host are refused. What follows the prefix is not
  // checked, as "bedrock-runtime.x" shows. Port and path survive, and an empty path becomes "/".
  const Case cases[] = {
      {"https://bedrock-runtime.us-east-1.amazonaws.com", "https://bedrock.us-east-1.amazonaws.com/"},
      {"https://bedrock-runtime.eu-west-3.amazonaws.com:8443/base",
       "https://bedrock.eu-west-3.amazonaws.com:8443/base"},
      {"https://bedrock-runtime-fips.us-east-1.amazonaws.com", invalid},
      {"https://bedrock-runtime.x", "https://bedrock.x/"},
      {"https://bedrock-runtime", invalid},
      {"https://runtime.bedrock-runtime.us-east-1.amazonaws.com", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(control_plane(c.endpoint), c.url);
  }
  // The endpoint check's own errors pass unchanged.
  for (const char* endpoint :
       {"http://bedrock-runtime.us-east-1.amazonaws.com", "https://bedrock-runtime.us-east-1.amazonaws.com/?a=b"}) {
    SCOPED_TRACE(endpoint);
    // The expected error is taken from validate_endpoint itself, so this keeps holding if that
    // function changes the code it gives.
    const auto checked = validate_endpoint(endpoint);
    ASSERT_FALSE(checked);
    EXPECT_EQ(control_plane(endpoint), std::unexpected(checked.error()));
  }
}

TEST(BedrockModels, ReadsFoundationModelSummaries) {
  // Modalities are lowered to "text" and "image", and the number 5 in the list is skipped instead
  // of failing the model.
  const auto model = normalise_bedrock_model(json::parse(R"({"modelId":"anthropic.claude-v2","modelName":"Claude",
      "providerName":"Anthropic","inputModalities":["TEXT","Image",5],"outputModalities":["TEXT"]})"));
  ASSERT_TRUE(model);
  EXPECT_EQ(*model, (AiModelInfo{.id = "anthropic.claude-v2",
                                 .name = "Claude",
                                 .description = "Amazon Bedrock - Anthropic",
                                 .input_modalities = {"text", "image"},
                                 .output_modalities = {"text"},
                                 .available_providers = {"Amazon Bedrock"}}));
  // A modality field that is a string and not an array counts as empty. The name falls back to the
  // id, and without a provider name there is no description.
  const auto bare = normalise_bedrock_model(json::parse(R"({"modelId":"m","inputModalities":"TEXT"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (AiModelInfo{.id = "m", .name = "m", .available_providers = {"Amazon Bedrock"}}));
  EXPECT_FALSE(normalise_bedrock_model(json::parse(R"({"modelName":"x"})")));
}

TEST(BedrockModels, ReadsInferenceProfileSummaries) {
  // These modalities are fixed values, as the first summary below holds nothing but an id. Name
  // and description are also defaults, which the second summary replaces with its own.
  const AiModelInfo expected{.id = "us.anthropic.claude-v2",
                             .name = "us.anthropic.claude-v2",
                             .description = "Amazon Bedrock inference profile",
                             .input_modalities = {"text"},
                             .output_modalities = {"text"},
                             .available_providers = {"Amazon Bedrock"}};
  EXPECT_EQ(normalise_bedrock_inference_profile(json::parse(R"({"inferenceProfileId":"us.anthropic.claude-v2"})")),
            expected);
  const auto named = normalise_bedrock_inference_profile(json::parse(
      R"({"inferenceProfileId":"us.anthropic.claude-v2","inferenceProfileName":"US Claude","description":"Routes"})"));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "US Claude");
  EXPECT_EQ(named->description, "Routes");
  // An ARN does not stand in for the missing profile id.
  EXPECT_FALSE(normalise_bedrock_inference_profile(json::parse(R"({"inferenceProfileArn":"arn"})")));
}

}  // namespace
}  // namespace pelmor::ai
