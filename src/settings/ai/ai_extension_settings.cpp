/*
 * Supplies the value rules of the AI block: the prompt and limit functions bring stored values
 * into shape, and the lookup picks the profile in use.
 */
#include "settings/ai/ai_extension_settings.h"

#include <algorithm>

#include "support/white_space.h"

namespace pelmor::ai {

// `trimmed` only views `prompt`, hence the copy into a new string. The fallback is returned as
// given, untrimmed.
std::string normalise_prompt(std::string_view prompt, std::string_view fallback) {
  const std::string_view trimmed = support::trim_white_space(prompt);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

std::string normalise_commit_message_prompt(std::string prompt) {
  return normalise_prompt(prompt, default_commit_message_prompt);
}

std::string normalise_conflict_resolution_prompt(std::string prompt) {
  return normalise_prompt(prompt, default_conflict_resolution_prompt);
}

std::uint32_t clamp_context_limit_kib(std::uint32_t kib) { return std::clamp<std::uint32_t>(kib, 8, 1024); }

std::uint32_t clamp_max_tokens(std::uint32_t tokens) { return std::clamp<std::uint32_t>(tokens, 1, 65536); }

const AiProfile* AiExtensionSettings::selected_profile() const {
  // Must come first: front() below is undefined on an empty vector.
  if (profiles.empty()) return nullptr;
  const auto selected = std::ranges::find(profiles, selected_profile_id, &AiProfile::id);
  return selected == profiles.end() ? &profiles.front() : &*selected;
}

}  // namespace pelmor::ai
