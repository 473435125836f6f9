/*
 * Turns a settings-window request into a stored profile without any I/O. stored_profile_for picks
 * the profile to start from, profile_from_request lays the request over a copy of it, and
 * place_profile writes the result into the settings and selects it. The pointer from the lookup
 * points into settings.profiles, so the new profile must be built before place_profile runs, since
 * appending or overwriting there can invalidate or change what it points at.
 */
#include "ai/commands/profile_from_request.h"

#include <algorithm>

#include <fmt/format.h>

#include "ai/ai_public_endpoints.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

// A clock at or before the epoch gives "profile-0"; 255 nanoseconds after it gives "profile-ff".
// The result holds only lowercase letters, digits and "-", so usable_profile_id accepts it when it
// comes back in a later request.
std::string new_profile_id(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  return fmt::format("profile-{:x}", since_epoch > 0 ? static_cast<unsigned long long>(since_epoch) : 0ULL);
}

// An absent value leaves the field alone, while a present but blank one clears it.
void replace_trimmed(const std::optional<std::string>& from, std::string& to) {
  if (from) to = support::trimmed(*from);
}

}  // namespace

std::optional<std::string> usable_profile_id(const SaveAiConfigurationRequest& request) {
  if (!request.profile_id) return std::nullopt;
  std::string id = support::trimmed(*request.profile_id);
  // all_of holds for an empty string, so emptiness needs its own test.
  const bool usable = !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!usable) return std::nullopt;
  return id;
}

const AiProfile* find_profile(const AiExtensionSettings& settings, std::string_view id) {
  const auto found = std::ranges::find(settings.profiles, id, &AiProfile::id);
  return found == settings.profiles.end() ? nullptr : &*found;
}

// The exact match is a fallback for stored ids that usable_profile_id rejects, such as "my_id"
// with its underscore. A usable id that matches nothing gives null at once, without trying the
// untrimmed text.
const AiProfile* stored_profile_for(const AiExtensionSettings& settings, const SaveAiConfigurationRequest& request) {
  if (auto id = usable_profile_id(request)) return find_profile(settings, *id);
  return request.profile_id ? find_profile(settings, *request.profile_id) : nullptr;
}

void place_profile(AiExtensionSettings& settings, bool enabled, AiProfile profile) {
  settings.enabled = enabled;
  // Copied before the profile is moved from below.
  settings.selected_profile_id = profile.id;
  const auto found = std::ranges::find(settings.profiles, profile.id, &AiProfile::id);
  if (found == settings.profiles.end()) {
    settings.profiles.push_back(std::move(profile));
  } else {
    *found = std::move(profile);
  }
}

AiProfile profile_from_request(const SaveAiConfigurationRequest& request, const AiProfile* stored,
                               std::chrono::system_clock::time_point now) {
  AiProfile profile = stored ? *stored : AiProfile{};
  if (auto id = usable_profile_id(request)) {
    profile.id = std::move(*id);
  } else if (!stored) {
    // A stored profile whose id is not usable keeps that id, so saving it replaces it instead of
    // adding a second one.
    profile.id = new_profile_id(now);
  }
  replace_trimmed(request.profile_name, profile.name);

  // The comparison with the old provider, endpoint and model has to come before the assignments
  // below overwrite them.
  const std::string endpoint = support::trimmed(request.endpoint);
  const std::string model = support::trimmed(request.model);
  // What is known of the model's reasoning effort belongs to that provider, address and model.
  const bool capability_holds = request.provider == profile.provider &&
                                endpoint == support::trim_white_space(profile.endpoint) &&
                                model == support::trim_white_space(profile.model);

  const bool link_kept = stored && stored->provider == AiProvider::chat_gpt && request.provider == AiProvider::chat_gpt;
  profile.provider = request.provider;
  if (!link_kept) {
    profile.chat_gpt_account_id.reset();
    profile.chat_gpt_disconnected = false;
  }
  profile.endpoint = endpoint;
  profile.model = model;
  replace_trimmed(request.commit_message_model, profile.commit_message_model);
  profile.reasoning_preference = request.reasoning_preference;
  if (!capability_holds) profile.effort_capability = AiEffortCapability{};

  if (request.api_style) profile.api_style = *request.api_style;
  if (request.auth_mode) profile.auth_mode = *request.auth_mode;
  replace_trimmed(request.request_path, profile.request_path);
  replace_trimmed(request.models_path, profile.models_path);
  replace_trimmed(request.auth_header, profile.auth_header);
  replace_trimmed(request.max_tokens_field, profile.max_tokens_field);
  replace_trimmed(request.azure_deployment, profile.azure_deployment);
  replace_trimmed(request.azure_api_version, profile.azure_api_version);
  if (request.open_router) profile.open_router = *request.open_router;

  // A signed-in account's tokens go to exactly one address, in exactly one form.
  if (profile.provider == AiProvider::chat_gpt) {
    // This comes after the request's fields are applied, so that it overrides them. Extra headers
    // can still be present here because the copy of the stored profile brings them along.
    profile.endpoint = std::string(public_endpoint::open_ai);
    profile.api_style = AiApiStyle::responses;
    profile.request_path = "/responses";
    profile.models_path = "/models";
    profile.auth_mode = AiAuthMode::bearer;
    profile.auth_header = "Authorization";
    profile.max_tokens_field.clear();
    profile.extra_headers.clear();
  }
  return profile;
}

}  // namespace pelmor::ai
