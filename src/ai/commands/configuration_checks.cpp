/*
 * Checks AI settings in two forms: a save request as it was entered, and an effective
 * configuration. Both checks stop at the first fault and return its error, so their order decides
 * which error is seen when several apply. The request check lets many fields stay empty, while the
 * effective check insists on an enabled provider and a valid endpoint.
 */
#include "ai/commands/configuration_checks.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "ai/ai_destination.h"
#include "ai/ai_public_endpoints.h"
#include "git/input_checks.h"
#include "support/decimal_text.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

bool absent_or_one_of(const std::optional<std::string>& value, std::string_view allowed) {
  return !value || value->empty() || *value == allowed;
}

// A ChatGPT request may leave out what the fixed route sets, or repeat it; nothing else.
bool keeps_chatgpt_route(const SaveAiConfigurationRequest& r) {
  // An api_key fails by being present, even when it is empty. The endpoint is compared untrimmed,
  // so a lone space fails as well.
  return (r.endpoint.empty() || r.endpoint == public_endpoint::open_ai) && !r.api_key &&
         (!r.api_style || *r.api_style == AiApiStyle::responses) &&
         (!r.auth_mode || *r.auth_mode == AiAuthMode::bearer) && absent_or_one_of(r.request_path, "/responses") &&
         absent_or_one_of(r.models_path, "/models") && absent_or_one_of(r.auth_header, "Authorization") &&
         (!r.max_tokens_field || r.max_tokens_field->empty());
}

bool valid_path(const std::optional<std::string>& path) {
  if (!path || path->empty()) return true;
  // "/v1/chat" passes; "v1/chat" lacks the leading slash, and "/chat?x=1" carries a query.
  return path->starts_with('/') && path->find_first_of("?#") == std::string::npos;
}

// Empty, or a finite number that passes `accept`.
template <typename Accept>
bool valid_number(std::string_view text, Accept accept) {
  if (text.empty()) return true;
  const auto value = support::parse_decimal_text(text);
  // Infinity and NaN are refused before `accept` is asked; infinity would otherwise pass both
  // tests used for the OpenRouter options.
  return value && std::isfinite(*value) && accept(*value);
}

bool valid_provider_names(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // The length counts bytes: 128 pass, 129 fail. An empty list passes, an empty name does not.
    if (name.empty() || name.size() > 128 || git::contains_control_character(name)) return false;
  }
  return true;
}

bool valid_open_router_options(const OpenRouterSettings& options) {
  const auto not_negative = [](double value) { return value >= 0; };
  const auto positive = [](double value) { return value > 0; };
  // Zero is allowed as a price cap but not as a latency or throughput: "0" passes for
  // max_prompt_price and fails for preferred_max_latency.
  return valid_number(options.max_prompt_price, not_negative) &&
         valid_number(options.max_completion_price, not_negative) &&
         valid_number(options.preferred_max_latency, positive) &&
         valid_number(options.preferred_min_throughput, positive) &&
         valid_provider_names(options.preferred_providers) && valid_provider_names(options.allowed_providers) &&
         valid_provider_names(options.ignored_providers);
}

}  // namespace

std::expected<void, AiError> validate_configuration(const SaveAiConfigurationRequest& request) {
  if (request.provider == AiProvider::chat_gpt && !keeps_chatgpt_route(request)) {
    return Failure(ai_error(error_code::chat_gpt_configuration_invalid));
  }
  if (request.provider == AiProvider::disabled) return {};
  // Trimmed first, so an endpoint of spaces counts as missing: an error for the Azure and
  // compatible providers, accepted for the others.
  const std::string_view endpoint = support::trim_white_space(request.endpoint);
  if (!endpoint.empty()) {
    if (auto valid = validate_endpoint(endpoint); !valid) return Failure(std::move(valid.error()));
  } else if (request.provider == AiProvider::azure_open_ai || request.provider == AiProvider::open_ai_compatible) {
    return Failure(ai_error(error_code::endpoint_required));
  }
  if (!valid_path(request.request_path) || !valid_path(request.models_path)) {
    return Failure(ai_error(error_code::route_invalid));
  }
  if (request.provider == AiProvider::open_router &&
      !valid_open_router_options(request.open_router.value_or(OpenRouterSettings{}))) {
    return Failure(ai_error(error_code::route_invalid));
  }
  return {};
}

std::expected<void, AiError> validate_effective_configuration(const EffectiveAiConfiguration& configuration,
                                                              bool model_required) {
  if (!configuration.enabled || configuration.provider == AiProvider::disabled) {
    return Failure(ai_error(error_code::not_configured));
  }
  if (auto valid = validate_endpoint(configuration.endpoint); !valid) return Failure(std::move(valid.error()));
  if (auto route = configuration.validate_chatgpt_route(); !route) return Failure(std::move(route.error()));
  // The model is demanded only when the caller asks for it; the Azure deployment below is required
  // even when `model_required` is false.
  if (model_required && support::is_blank(configuration.model)) return Failure(ai_error(error_code::model_required));
  if (configuration.provider == AiProvider::azure_open_ai && support::is_blank(configuration.azure_deployment)) {
    return Failure(ai_error(error_code::deployment_required));
  }
  return {};
}

}  // namespace pelmor::ai
