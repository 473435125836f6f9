#pragma once
// What a writing task reads of a repository and the one text it sends: the staged changes laid out
// for a review, or a branch's range from a base reference to HEAD with its changed files, commits
// and diff. A fingerprint of the state read goes with it, so a run can tell whether the repository
// moved on while the provider was writing. Blocking: run these from a worker.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "ai/writing/writing_records.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

// A base reference, given or detected, may hold at most this many bytes.
inline constexpr std::size_t base_reference_limit = 256;

struct WritingContext {
  std::vector<std::string> files;           // labels of the changes sent, in Git's order
  std::vector<std::string> excluded_files;  // labels of the sensitive or excluded changes
  std::string text;                         // the provider's user content
  std::array<unsigned char, 16> snapshot{};

  friend bool operator==(const WritingContext&, const WritingContext&) = default;
};

struct PreparedWritingContext {
  WritingContext context;
  bool include_commit_history = false;  // as the repository's policy and the configuration decide
};

// Reads the context of `task`. The staged review fails as the commit context does. A branch task
// fails with the operation detection's errors, "operationInProgress", "baseReferenceRequired" when
// no base was given and none is found, "invalidCommitControl" for a base over 256 bytes or with a
// control character, "baseReferenceInvalid" for one that starts with "-" or names no commit,
// "noChanges" for an empty range, "noEligibleChanges" when every change is sensitive or excluded,
// and the errors of its git runs ("gitFailed" also for a log or HEAD that is not UTF-8).
std::expected<WritingContext, AiError> writing_context(const OperationContext& context,
                                                       const std::filesystem::path& repository, AiWritingTask task,
                                                       std::string_view base_reference, bool include_history,
                                                       const std::vector<std::string>& exclusions);

// The repository's context options from its policy and `configuration`, then the context with them.
std::expected<PreparedWritingContext, AiError> prepare_writing_context(const OperationContext& context,
                                                                       const settings::SettingsStore& store,
                                                                       const EffectiveAiConfiguration& configuration,
                                                                       const std::filesystem::path& repository,
                                                                       std::string_view base_reference,
                                                                       AiWritingTask task);

}  // namespace pelmor::ai
