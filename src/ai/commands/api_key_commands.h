#pragma once
// The settings window's two key changes: storing a key for the selected profile and removing the
// key of a named or the selected profile. Both announce the change and answer the view. The key
// store is reached inline: call these from a task-pool thread.

#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/configuration_view.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// Stores the key, trimmed, under the selected profile's scope. apiKeyRequired for a blank key,
// chatGptConfigurationInvalid for a ChatGPT profile, environmentManaged while the environment
// supplies the key.
std::expected<AiConfigurationView, AiError> set_ai_api_key(const AiExtensionState& ai,
                                                           const settings::SettingsStore& store,
                                                           const AiConfigurationEvents& events, const std::string& key);

// Removes the key of the profile with exactly `profile_id` (absent: the selected one); a missing
// entry is no fault. The view shows that profile selected, without storing the selection.
// profileNotFound, environmentManaged while the environment supplies the key.
std::expected<AiConfigurationView, AiError> clear_ai_api_key(const AiExtensionState& ai,
                                                             const settings::SettingsStore& store,
                                                             const AiConfigurationEvents& events,
                                                             const std::optional<std::string>& profile_id);

}  // namespace pelmor::ai
