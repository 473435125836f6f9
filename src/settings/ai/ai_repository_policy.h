#pragma once
// The AI rules of one repository, kept in the settings under the repository's canonical path.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/ai/ai_enumerations.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The default is the policy of a repository that has none stored.
struct AiRepositoryPolicy {
  std::vector<std::string> exclusions;                     // path patterns never sent, beside the global ones
  std::optional<bool> include_commit_history;              // absent: the global switch decides
  bool conventional_commits = false;                       // the repository follows Conventional Commits
  std::optional<AiCommitMessageMode> commit_message_mode;  // absent: no preference
  std::string default_commit_type;
  std::string default_commit_scope;
  std::string default_language;
  std::string commit_prompt_file;    // relative to the repository; empty: none
  std::string conflict_prompt_file;  // relative to the repository; empty: none

  friend bool operator==(const AiRepositoryPolicy&, const AiRepositoryPolicy&) = default;
};

constexpr auto json_description(std::type_identity<AiRepositoryPolicy>) {
  using R = AiRepositoryPolicy;
  using support::defaulted;
  using support::field;
  using support::nullable;
  return support::record<R>("AiRepositoryPolicy", field("exclusions", &R::exclusions, defaulted),
                            field("includeCommitHistory", &R::include_commit_history, nullable),
                            field("conventionalCommits", &R::conventional_commits, defaulted),
                            field("commitMessageMode", &R::commit_message_mode, nullable),
                            field("defaultCommitType", &R::default_commit_type, defaulted),
                            field("defaultCommitScope", &R::default_commit_scope, defaulted),
                            field("defaultLanguage", &R::default_language, defaulted),
                            field("commitPromptFile", &R::commit_prompt_file, defaulted),
                            field("conflictPromptFile", &R::conflict_prompt_file, defaulted));
}

}  // namespace pelmor::ai
