/*
 * Derives the control-plane address from the runtime endpoint and turns single listing entries
 * into `AiModelInfo`. Both entry readers follow one pattern: no object or no string id gives no
 * model, while other missing members fall back to a default or stay unset. Nothing is kept between
 * calls, so paging, order and repeated ids are left to the caller.
 */
#include "ai/providers/bedrock_models.h"

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_destination.h"
#include "support/ascii_characters.h"
#include "support/url.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

constexpr std::string_view runtime_prefix = "bedrock-runtime.";
constexpr std::string_view bedrock_provider = "Amazon Bedrock";

// A missing member and one of another type give the same result, so callers need one fallback for
// both.
std::optional<std::string> member_string(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The array's strings in ASCII lower case; the service writes "TEXT" where the filters look for "text".
std::vector<std::string> modalities(const json& object, const char* name) {
  // A missing or malformed array gives an empty list, which `model_matches` treats as "not stated"
  // and lets through for outputs.
  std::vector<std::string> out;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_array()) return out;
  for (const auto& element : *found) {
    if (!element.is_string()) continue;
    out.push_back(support::ascii_lowered(element.get_ref<const std::string&>()));
  }
  return out;
}

}  // namespace

std::expected<std::string, AiError> bedrock_control_plane_endpoint(const EffectiveAiConfiguration& config) {
  auto url = validate_endpoint(config.endpoint);
  if (!url) return std::unexpected(url.error());
  const std::string_view host = url->host ? std::string_view(*url->host) : std::string_view();
  // The prefix is 16 characters long and ends in a dot, so "bedrock-runtime-fips.REST" does not
  // match it.
  if (host.size() < 16 || !host.starts_with(runtime_prefix)) {
    return std::unexpected(ai_error(error_code::endpoint_invalid));
  }
  support::Url control = *url;
  // For example "bedrock-runtime.us-east-1.amazonaws.com" becomes
  // "bedrock.us-east-1.amazonaws.com"; scheme, port and path are carried over from the checked
  // endpoint.
  control.host = "bedrock." + std::string(host.substr(runtime_prefix.size()));
  control.query.reset();
  // The new host goes through the URL parser again, which refuses what a host cannot be.
  const std::string text = support::serialise_url(control);
  const auto parsed = support::parse_url(text);
  // Comparing the hosts also refuses a text that parses, but to another host than the one just
  // built.
  if (!parsed || parsed->host != control.host) return std::unexpected(ai_error(error_code::endpoint_invalid));
  return text;
}

std::optional<AiModelInfo> normalise_bedrock_model(const json& summary) {
  if (!summary.is_object()) return std::nullopt;
  const auto id = member_string(summary, "modelId");
  if (!id) return std::nullopt;
  AiModelInfo model;
  model.id = *id;
  model.name = member_string(summary, "modelName").value_or(*id);
  if (const auto provider = member_string(summary, "providerName")) model.description = "Amazon Bedrock - " + *provider;
  model.input_modalities = modalities(summary, "inputModalities");
  model.output_modalities = modalities(summary, "outputModalities");
  model.available_providers = {std::string(bedrock_provider)};
  return model;
}

std::optional<AiModelInfo> normalise_bedrock_inference_profile(const json& summary) {
  if (!summary.is_object()) return std::nullopt;
  const auto id = member_string(summary, "inferenceProfileId");
  if (!id) return std::nullopt;
  AiModelInfo model;
  model.id = *id;
  model.name = member_string(summary, "inferenceProfileName").value_or(*id);
  model.description = member_string(summary, "description").value_or("Amazon Bedrock inference profile");
  // Modalities are not read from a profile's summary but set here; "text" as output is what lets
  // the profile pass the output check in `model_matches`.
  model.input_modalities = {"text"};
  model.output_modalities = {"text"};
  model.available_providers = {std::string(bedrock_provider)};
  return model;
}

}  // namespace pelmor::ai
