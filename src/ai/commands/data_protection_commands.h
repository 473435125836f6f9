#pragma once
// What the user decides about the data AI features may send: whether recent commit history goes
// along, the path patterns never sent (globally and per repository), each repository's commit
// conventions and prompt files; and the usage history kept of past runs. None of these changes is
// announced to other windows or instances.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ai/ai_error.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/ai/ai_usage_record.h"
#include "support/record_description.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

struct SetAiPrivacySettingsRequest {
  bool include_commit_history = false;
  std::vector<std::string> global_exclusions;
};

constexpr auto json_description(std::type_identity<SetAiPrivacySettingsRequest>) {
  using R = SetAiPrivacySettingsRequest;
  using support::field;
  return support::record<R>("SetAiPrivacySettingsRequest", field("includeCommitHistory", &R::include_commit_history),
                            field("globalExclusions", &R::global_exclusions));
}

struct SetAiRepositoryPolicyRequest {
  std::string repo_path;
  AiRepositoryPolicy policy;
};

constexpr auto json_description(std::type_identity<SetAiRepositoryPolicyRequest>) {
  using R = SetAiRepositoryPolicyRequest;
  using support::field;
  return support::record<R>("SetAiRepositoryPolicyRequest", field("repoPath", &R::repo_path),
                            field("policy", &R::policy));
}

// Stores the history switch (unless the environment decides it: the stored value then stays) and
// the exclusions trimmed, without blanks and repeats. invalidExclusion for more than 100 entries as
// sent, or one over 256 bytes or with a control character, tab included.
std::expected<void, AiError> set_ai_privacy_settings(const AiExtensionState& ai, settings::SettingsStore& store,
                                                     SetAiPrivacySettingsRequest request);

// The policy stored under the repository's canonical path, else the default; invalidRepository when
// the path cannot be made canonical.
std::expected<AiRepositoryPolicy, AiError> get_ai_repository_policy(const settings::SettingsStore& store,
                                                                    std::string_view repo_path);
// Stores the policy, normalised, under the repository's canonical path.
std::expected<void, AiError> set_ai_repository_policy(settings::SettingsStore& store,
                                                      SetAiRepositoryPolicyRequest request);

// Trims the policy's texts and drops blank exclusions, keeping order and repeats; the commit
// message mode, when set, decides the Conventional Commits flag. invalidRepositoryPolicy for more
// than 100 exclusions, one over 256 bytes or with a control character, a prompt file that is not a
// plain relative path, a commit type over 32 bytes, a scope or language over 64, or a line break.
std::expected<void, AiError> normalise_repository_policy(AiRepositoryPolicy& policy);

// Blank (no file), or a relative path inside the repository of at most 512 bytes, without control
// characters, whose components are plain names (a hidden name such as ".github" is one; "." leading
// the path and ".." anywhere are not).
bool valid_optional_repository_path(std::string_view text);

// The stored records, oldest first.
std::vector<AiUsageRecord> get_ai_usage_history(const settings::SettingsStore& store);

}  // namespace pelmor::ai
