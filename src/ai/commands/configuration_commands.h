#pragma once
// The settings window's view of the AI configuration and the two changes of a profile: saving one
// (with its key, when one is given) and deleting one (with its key).
//
// Both change the key store before the settings and put the keys back when the settings cannot be
// written, so that a failed change leaves keys and settings as they were. Key store work runs
// inline: call these from a task-pool thread.

#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/configuration_view.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "settings/settings.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// The stored settings, with the profile of exactly `profile_id` selected when one is given (in the
// copy only); profileNotFound when no profile has that id.
std::expected<settings::Settings, AiError> settings_selecting(const settings::SettingsStore& store,
                                                              const std::optional<std::string>& profile_id);

// The view of the stored settings, or of them with the profile of exactly `profile_id` selected
// (nothing is stored); profileNotFound when no profile has that id.
std::expected<AiConfigurationView, AiError> get_ai_configuration(const AiExtensionState& ai,
                                                                 const settings::SettingsStore& store,
                                                                 const std::optional<std::string>& profile_id);

// Stores the request's profile and selects it, with the request's switch (absent: the current one)
// and key (absent: the stored one; moved away from its old scope when the profile's destination
// moved). Refused before anything changes: apiKeyRequired for a blank key, environmentManaged while
// the environment sets the switch, provider, endpoint, models or reasoning preference.
std::expected<AiConfigurationView, AiError> save_ai_configuration(const AiExtensionState& ai,
                                                                  settings::SettingsStore& store,
                                                                  const AiConfigurationEvents& events,
                                                                  const SaveAiConfigurationRequest& request);

// Deletes every profile with exactly that id, its key and its learned structured-output mode; the
// first remaining profile becomes selected, and AI is switched off when none remains.
std::expected<AiConfigurationView, AiError> delete_ai_profile(const AiExtensionState& ai,
                                                              settings::SettingsStore& store,
                                                              const AiConfigurationEvents& events,
                                                              const std::string& profile_id);

}  // namespace pelmor::ai
