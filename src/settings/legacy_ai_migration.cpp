/*
 * Carries the old single AI configuration, where the settings hold one, into the extensions.ai
 * block of the same record. Limits and prompts are taken over first and independently; a profile
 * is built only if none exists and the old fields describe one. The legacy fields are read but not
 * cleared, so a second run sees them again, and the profile made by the first keeps it from adding
 * another.
 */
#include "settings/legacy_ai_migration.h"

#include "support/white_space.h"

namespace pelmor::settings {
namespace {

// Tests presence, not content: an empty aiModel or a limit of 0 counts as held.
bool holds_legacy_ai_fields(const Settings& s) {
  return s.ai_provider || s.ai_endpoint || s.ai_model || s.ai_reasoning_preference || s.ai_effort_capability ||
         s.ai_commit_context_limit_kib || s.ai_conflict_context_limit_kib || s.ai_commit_message_max_tokens ||
         s.ai_conflict_resolution_max_tokens || s.ai_commit_message_prompt || s.ai_conflict_resolution_prompt;
}

// Only a key the file held replaces the current value: a file with some legacy keys does not reset
// the others' counterparts to the old defaults.
template <typename T, typename Normalise>
void take_if_held(const std::optional<T>& legacy, T& current, Normalise normalise) {
  if (legacy) current = normalise(*legacy);
}

void migrate_limits_and_prompts(const Settings& legacy, ai::AiExtensionSettings& ai) {
  take_if_held(legacy.ai_commit_context_limit_kib, ai.commit_context_limit_kib, ai::clamp_context_limit_kib);
  take_if_held(legacy.ai_conflict_context_limit_kib, ai.conflict_context_limit_kib, ai::clamp_context_limit_kib);
  take_if_held(legacy.ai_commit_message_max_tokens, ai.commit_message_max_tokens, ai::clamp_max_tokens);
  take_if_held(legacy.ai_conflict_resolution_max_tokens, ai.conflict_resolution_max_tokens, ai::clamp_max_tokens);
  take_if_held(legacy.ai_commit_message_prompt, ai.commit_message_prompt, ai::normalise_commit_message_prompt);
  take_if_held(legacy.ai_conflict_resolution_prompt, ai.conflict_resolution_prompt,
               ai::normalise_conflict_resolution_prompt);
}

}  // namespace

bool migrate_legacy_ai(Settings& settings) {
  if (!holds_legacy_ai_fields(settings)) return false;
  ai::AiExtensionSettings& ai = settings.extensions.ai;
  // Comes before the early return below, so these values move even when a profile already exists.
  migrate_limits_and_prompts(settings, ai);

  const ai::AiProvider provider = settings.ai_provider.value_or(ai::AiProvider::disabled);
  // Copied into a string within the statement, because value_or returns a temporary that is gone
  // at its end.
  const std::string endpoint(support::trim_white_space(settings.ai_endpoint.value_or("")));
  const std::string model(support::trim_white_space(settings.ai_model.value_or("")));
  const bool configured = provider != ai::AiProvider::disabled || !endpoint.empty() || !model.empty();
  if (!ai.profiles.empty() || !configured) return true;

  ai::AiProfile profile;
  profile.id = migrated_profile_id;
  profile.provider = provider;
  profile.endpoint = endpoint;
  profile.model = model;
  profile.reasoning_preference = settings.ai_reasoning_preference.value_or(ai::AiReasoningPreference::automatic);
  profile.effort_capability = settings.ai_effort_capability.value_or(ai::AiEffortCapability{});
  // An endpoint or model without a provider still becomes the selected profile, but the block is
  // then switched off.
  ai.enabled = provider != ai::AiProvider::disabled;
  ai.selected_profile_id = migrated_profile_id;
  ai.profiles.push_back(std::move(profile));
  return true;
}

}  // namespace pelmor::settings
