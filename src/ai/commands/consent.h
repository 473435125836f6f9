#pragma once
// The user's consent to send repository content to a destination: a provider at a scheme, host and
// port, whatever the path. No AI feature sends anything to a destination before it was granted,
// local servers included.

#include <expected>

#include "ai/ai_error.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/configuration_view.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// Succeeds when the configuration's destination was consented to; else consentRequired with the
// destination ("https://host:8443") as its detail. Call it after the configuration was resolved and
// checked, before the first request.
std::expected<void, AiError> require_consent(const settings::SettingsStore& store,
                                             const EffectiveAiConfiguration& configuration);

// Records consent for the selected profile's destination (once; the settings are written each
// time), announces the change and answers the view. A model is not needed; AI off or no provider is
// notConfigured. configurationWriteFailed without the store's text.
std::expected<AiConfigurationView, AiError> grant_ai_consent(const AiExtensionState& ai, settings::SettingsStore& store,
                                                             const AiConfigurationEvents& events);

}  // namespace pelmor::ai
