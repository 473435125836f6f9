#pragma once
// The details of one OpenRouter model for a profile being edited: its endpoints' providers,
// parameters, limits, prices and metrics. When it is the profile's own model, the structured-output
// mode learned from it is kept, and the whole cache of modes is written to the settings.

#include <expected>
#include <string>
#include <type_traits>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "support/record_description.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

struct DiscoverAiModelDetailsRequest {
  SaveAiConfigurationRequest configuration;
  std::string model_id;
};

// Read only, from an object or an array of the two values.
constexpr auto json_description(std::type_identity<DiscoverAiModelDetailsRequest>) {
  using R = DiscoverAiModelDetailsRequest;
  return support::record<R>("DiscoverAiModelDetailsRequest", support::field("configuration", &R::configuration),
                            support::field("modelId", &R::model_id));
}

// No consent asked, no operation registered; a failed write of the modes changes nothing of the
// reply.
std::expected<AiModelInfo, AiError> discover_ai_model_details_draft(const AiExtensionState& ai,
                                                                    settings::SettingsStore& store,
                                                                    const DiscoverAiModelDetailsRequest& request);

}  // namespace pelmor::ai
