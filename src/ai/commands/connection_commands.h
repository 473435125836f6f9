#pragma once
// The settings window's tries of a profile against its provider: the connection test of the form's
// values and of the saved, selected profile, and one page of the provider's model catalogue for
// either. Only the saved profile's test asks for consent, stores what it learned of the model's
// reasoning effort and announces it.

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include "ai/ai_error.h"
#include "ai/ai_model_page.h"
#include "ai/ai_model_query.h"
#include "ai/ai_usage.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "settings/ai/ai_effort_capability.h"
#include "support/record_description.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

struct AiConnectionTestResult {
  AiEffortCapability effort_capability;
  AiUsage usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;
  std::optional<std::string> routed_model;
};

// Written only: all six keys in this order, an absent value as null.
constexpr auto json_description(std::type_identity<AiConnectionTestResult>) {
  using R = AiConnectionTestResult;
  using support::field;
  using support::nullable;
  return support::record<R>(
      "AiConnectionTestResult", field("effortCapability", &R::effort_capability), field("usage", &R::usage),
      field("requestId", &R::request_id, nullable), field("generationId", &R::generation_id, nullable),
      field("routedProvider", &R::routed_provider, nullable), field("routedModel", &R::routed_model, nullable));
}

// Any non-blank answer passes; a blank or cut-off one is "invalidResponse". Nothing is stored.
std::expected<AiConnectionTestResult, AiError> test_ai_connection_draft(AiExtensionState& ai,
                                                                        const settings::SettingsStore& store,
                                                                        const SaveAiConfigurationRequest& request);

// As the draft, with consent required first and a cut-off answer "outputTruncated"; on success the
// learned effort capability is stored on the profile (a failed write changes nothing of the reply)
// and announced.
std::expected<AiConnectionTestResult, AiError> test_ai_connection(AiExtensionState& ai, settings::SettingsStore& store,
                                                                  const AiConfigurationEvents& events);

// One page of the catalogue; no consent asked, no operation registered.
std::expected<AiModelPage, AiError> discover_ai_models_draft(const AiExtensionState& ai,
                                                             const settings::SettingsStore& store,
                                                             const SaveAiConfigurationRequest& request,
                                                             const AiModelQuery& query);
std::expected<AiModelPage, AiError> discover_ai_models(const AiExtensionState& ai, const settings::SettingsStore& store,
                                                       const AiModelQuery& query);

}  // namespace pelmor::ai
