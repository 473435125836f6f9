/*
 * Adapts a generic chat request to OpenRouter and reads OpenRouter's own members from the reply.
 * On the way out, the reasoning effort is moved into OpenRouter's form and a "provider" object is
 * built from the routing settings; on the way back, cost, key use and the provider and model that
 * answered are copied into the result. Settings that are empty or not readable as numbers are left
 * out of the request. The extension is handed out as one shared constant instance.
 */
#include "ai/providers/openrouter/open_router_extension.h"

#include <cmath>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/providers/openrouter/open_router_model.h"
#include "build_settings.h"
#include "support/decimal_text.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

// A decimal text as a JSON number, an infinite or NaN one as null; none when it is no number.
std::optional<json> number_option(const std::string& text) {
  const auto value = support::parse_decimal_text(text);
  if (!value) return std::nullopt;
  if (!std::isfinite(*value)) return json(nullptr);
  return json(*value);
}

void rewrite_reasoning(json& body) {
  const auto effort = body.find("reasoning_effort");
  if (effort == body.end()) return;
  // The value is taken before `erase`, which invalidates the iterator. The old member is removed
  // even when it is no string, and then no "reasoning" is added.
  const json taken = std::move(*effort);
  body.erase(effort);
  if (!taken.is_string()) return;
  // With the effort "none" there is nothing to exclude; any other effort's reasoning text is left
  // out of the reply, which only the answer is read from.
  if (taken == "none") {
    body["reasoning"] = {{"effort", "none"}};
  } else {
    // For example "reasoning_effort": "high" becomes "reasoning": {"effort": "high", "exclude":
    // true}.
    body["reasoning"] = {{"effort", taken}, {"exclude", true}};
  }
}

json provider_routing(const OpenRouterSettings& settings) {
  // These two flags are sent whatever their value; the members below appear only when a setting
  // asks for them.
  json provider = {{"allow_fallbacks", settings.allow_fallbacks}, {"require_parameters", settings.require_parameters}};
  switch (settings.privacy) {
    case OpenRouterPrivacy::no_data_collection:
      provider["data_collection"] = "deny";
      break;
    case OpenRouterPrivacy::strict_zdr:
      // The strict choice includes the denial of data collection and adds zero retention to it.
      provider["data_collection"] = "deny";
      provider["zdr"] = true;
      break;
    case OpenRouterPrivacy::account_default:
      break;
  }
  switch (settings.routing_strategy) {
    case OpenRouterRoutingStrategy::price:
      provider["sort"] = "price";
      break;
    case OpenRouterRoutingStrategy::latency:
      provider["sort"] = "latency";
      break;
    case OpenRouterRoutingStrategy::throughput:
      provider["sort"] = "throughput";
      break;
    case OpenRouterRoutingStrategy::default_order:
      break;
  }
  // Collected apart so that no empty "max_price" is sent. A price that is infinite or NaN still
  // adds its member, as null.
  json max_price = json::object();
  if (auto prompt = number_option(settings.max_prompt_price)) max_price["prompt"] = std::move(*prompt);
  if (auto completion = number_option(settings.max_completion_price)) max_price["completion"] = std::move(*completion);
  if (!max_price.empty()) provider["max_price"] = std::move(max_price);
  // An empty list is left out, so it places no restriction; "only" with an empty list could be
  // read as allowing no provider.
  if (!settings.preferred_providers.empty()) provider["order"] = settings.preferred_providers;
  if (!settings.allowed_providers.empty()) provider["only"] = settings.allowed_providers;
  if (!settings.ignored_providers.empty()) provider["ignore"] = settings.ignored_providers;
  if (auto latency = number_option(settings.preferred_max_latency)) provider["preferred_max_latency"] = *latency;
  if (auto throughput = number_option(settings.preferred_min_throughput)) {
    provider["preferred_min_throughput"] = *throughput;
  }
  return provider;
}

}  // namespace

ProviderRequest OpenRouterExtension::add_headers(ProviderRequest request) const {
  // The headers are appended without looking for existing ones, so calling this twice on one
  // request would repeat them.
  request.headers.push_back({"HTTP-Referer", std::string(build_settings::website_url)});
  request.headers.push_back({"X-OpenRouter-Title", "Pelmor"});
  request.headers.push_back({"X-OpenRouter-Categories", "programming-app"});
  return request;
}

void OpenRouterExtension::extend_request(const EffectiveAiConfiguration& config, json& body) const {
  // Indexing an array or a string by name would throw in the JSON library, so a body that is no
  // object is left as it came.
  if (!body.is_object()) return;
  rewrite_reasoning(body);
  // Replaces any "provider" member the body already had.
  body["provider"] = provider_routing(config.open_router);
}

void OpenRouterExtension::extend_result(const json& reply, ProviderResult& result) const {
  const json* cost = json_at(reply, "/usage/cost");
  // Assigned in either case, so a reply without a numeric cost clears an earlier value; the
  // members below work the same way.
  result.usage.cost = cost && cost->is_number() ? std::optional(cost->get<double>()) : std::nullopt;

  // Each first member, when it is there at all, hides the second.
  const json* byok = json_at(reply, "/usage/is_byok");
  // A reply with "is_byok": "yes" and "byok": true therefore gives no value, since the first is
  // present but no boolean.
  if (byok == nullptr) byok = json_at(reply, "/usage/byok");
  result.usage.byok = byok && byok->is_boolean() ? std::optional(byok->get<bool>()) : std::nullopt;

  const json* provider = json_at(reply, "/provider");
  if (provider == nullptr) provider = json_at(reply, "/usage/provider");
  result.routed_provider =
      provider && provider->is_string() ? std::optional(provider->get<std::string>()) : std::nullopt;

  const json* model = json_at(reply, "/model");
  result.routed_model = model && model->is_string() ? std::optional(model->get<std::string>()) : std::nullopt;
}

std::optional<AiModelInfo> OpenRouterExtension::normalise_model(const json& entry) const {
  return openrouter::normalise_model(entry);
}

const OpenRouterExtension& open_router_extension() {
  // Created on the first call, which C++ makes safe across threads, and kept until the program
  // ends, so callers may hold the reference.
  static const OpenRouterExtension instance;
  return instance;
}

}  // namespace pelmor::ai
