#pragma once
// The AI block of the settings: `extensions.ai` of the configuration file and of the settings
// reply. It holds the AI switch, the provider profiles and the selected one, the context and output
// limits, the two instruction prompts, the privacy choices, the per-repository policies, the
// remembered structured-output modes and the usage history.
//
// Reading keeps the block's own invariants: the limits are brought into their ranges and a blank
// prompt becomes the default one, whatever the file held.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "settings/ai/ai_profile.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/ai/ai_usage_record.h"
#include "support/json_record.h"

namespace pelmor::ai {

inline constexpr std::string_view default_commit_message_prompt =
    "Write a concise Git commit message in the style of the supplied recent commits. Return only the commit "
    "message as plain text. Put the subject first, then an optional blank line and body. Summarise the staged "
    "changes accurately. Do not use Markdown headings, lists, fences, emoji, or commentary.";

inline constexpr std::string_view default_conflict_resolution_prompt =
    "Resolve the supplied Git conflict regions. Preserve intended behaviour and surrounding style. Return only "
    "the requested structured JSON with one replacement for every supplied region ID.";

// The prompt without white space at its ends, or `fallback` when nothing else is left.
std::string normalise_prompt(std::string_view prompt, std::string_view fallback);
std::string normalise_commit_message_prompt(std::string prompt);
std::string normalise_conflict_resolution_prompt(std::string prompt);

// Context sent with one request, in KiB: 8 to 1024.
std::uint32_t clamp_context_limit_kib(std::uint32_t kib);
// Provider output of one request, in tokens: 1 to 65536.
std::uint32_t clamp_max_tokens(std::uint32_t tokens);

// The defaults are those of a new installation.
struct AiExtensionSettings {
  bool enabled = false;             // the master switch of the AI features
  std::string selected_profile_id;  // the `id` of the profile in use
  std::vector<AiProfile> profiles;  // in the user's order
  std::uint32_t commit_context_limit_kib = 24;
  std::uint32_t conflict_context_limit_kib = 48;
  std::uint32_t commit_message_max_tokens = 512;
  std::uint32_t conflict_resolution_max_tokens = 4096;
  std::string commit_message_prompt{default_commit_message_prompt};
  std::string conflict_resolution_prompt{default_conflict_resolution_prompt};
  bool include_commit_history = true;               // recent commit messages go with commit-message requests
  std::vector<std::string> global_exclusions;       // glob patterns of files never sent
  std::vector<std::string> consented_destinations;  // provider destinations the user approved
  std::map<std::string, AiRepositoryPolicy> repository_policies;  // by the repository's canonical path
  std::map<std::string, std::string> structured_output_modes;     // by request target: the mode that worked
  std::vector<AiUsageRecord> usage_history;                       // oldest first

  // The first profile whose id equals the selected id byte for byte, else the first profile, else
  // none. Valid while the record is unchanged.
  const AiProfile* selected_profile() const;

  friend bool operator==(const AiExtensionSettings&, const AiExtensionSettings&) = default;
};

// The `extensions` of the settings: the AI block under the key `ai`.
struct ExtensionSettings {
  AiExtensionSettings ai;

  friend bool operator==(const ExtensionSettings&, const ExtensionSettings&) = default;
};

using ContextLimitCodec = support::NormalisedCodec<std::uint32_t, &clamp_context_limit_kib>;
using MaxTokensCodec = support::NormalisedCodec<std::uint32_t, &clamp_max_tokens>;
using CommitPromptCodec = support::NormalisedCodec<std::string, &normalise_commit_message_prompt>;
using ConflictPromptCodec = support::NormalisedCodec<std::string, &normalise_conflict_resolution_prompt>;

constexpr auto json_description(std::type_identity<AiExtensionSettings>) {
  using R = AiExtensionSettings;
  using support::defaulted;
  using support::field;
  return support::record<R>(
      "AiExtensionSettings", field("enabled", &R::enabled, defaulted),
      field("selectedProfileId", &R::selected_profile_id, defaulted), field("profiles", &R::profiles, defaulted),
      field<ContextLimitCodec>("commitContextLimitKib", &R::commit_context_limit_kib, defaulted),
      field<ContextLimitCodec>("conflictContextLimitKib", &R::conflict_context_limit_kib, defaulted),
      field<MaxTokensCodec>("commitMessageMaxTokens", &R::commit_message_max_tokens, defaulted),
      field<MaxTokensCodec>("conflictResolutionMaxTokens", &R::conflict_resolution_max_tokens, defaulted),
      field<CommitPromptCodec>("commitMessagePrompt", &R::commit_message_prompt, defaulted),
      field<ConflictPromptCodec>("conflictResolutionPrompt", &R::conflict_resolution_prompt, defaulted),
      field("includeCommitHistory", &R::include_commit_history, defaulted),
      field("globalExclusions", &R::global_exclusions, defaulted),
      field("consentedDestinations", &R::consented_destinations, defaulted),
      field("repositoryPolicies", &R::repository_policies, defaulted),
      field("structuredOutputModes", &R::structured_output_modes, defaulted),
      field("usageHistory", &R::usage_history, defaulted));
}

constexpr auto json_description(std::type_identity<ExtensionSettings>) {
  return support::record<ExtensionSettings>("ExtensionSettings",
                                            support::field("ai", &ExtensionSettings::ai, support::defaulted));
}

}  // namespace pelmor::ai
