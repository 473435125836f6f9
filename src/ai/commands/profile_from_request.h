#pragma once
// The stored profile a settings-window request describes: the stored one with the request's
// changes, or a new one.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ai/commands/save_ai_configuration_request.h"
#include "settings/ai/ai_extension_settings.h"
#include "settings/ai/ai_profile.h"

namespace pelmor::ai {

// The request's profile id, trimmed, when it is usable (ASCII letters, digits and "-"), else none.
std::optional<std::string> usable_profile_id(const SaveAiConfigurationRequest& request);

// The profile the request describes, starting from `stored` (the profile with the request's id)
// or from the default profile. A new profile without a usable id is named "profile-" and the
// nanoseconds of `now` since the Unix epoch in hexadecimal. The learned effort capability is
// forgotten when the provider, endpoint or model changes; the ChatGPT link survives only a ChatGPT
// profile saved as ChatGPT; a ChatGPT profile always gets the fixed route. The request's switch and
// key are not used here, and it cannot set extra headers.
AiProfile profile_from_request(const SaveAiConfigurationRequest& request, const AiProfile* stored,
                               std::chrono::system_clock::time_point now);

// The first stored profile whose id is exactly `id`, or null.
const AiProfile* find_profile(const AiExtensionSettings& settings, std::string_view id);

// The stored profile a request updates: the one with the id the request's profile will have (its
// usable id, trimmed), else the one with its id exactly as sent; null for a new profile.
const AiProfile* stored_profile_for(const AiExtensionSettings& settings, const SaveAiConfigurationRequest& request);

// The AI settings as a save would leave them: the switch set, the profile in place of the stored
// one with its id (else appended) and selected.
void place_profile(AiExtensionSettings& settings, bool enabled, AiProfile profile);

}  // namespace pelmor::ai
