#pragma once
// Reading the staged changes of a repository for a commit-message request: which changes may be
// sent, their diff (one git run wherever a command line can name the paths), the recent messages
// for style, and a fingerprint of the staged state that tells whether it moved on while the
// provider was working. Blocking: run these from a worker.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_error.h"
#include "ai/commit/commit_context_text.h"
#include "ai/commit/commit_message_records.h"
#include "ai/operation_context.h"
#include "ai/repository/changed_path.h"
#include "ai/repository/context_paths.h"

namespace pelmor::ai {

// The rendered user content may hold at most this many bytes, and so may a diff.
inline constexpr std::size_t commit_context_limit = std::size_t{1024} * 1024;

// Reads everything a commit-message request describes. Fails with the detection's errors,
// "operationInProgress" when the workflow does not fit the operation in progress (or its lack),
// "invalidCommitControl" for an existing message over 4 KiB or with control characters,
// "noStagedChanges", "noEligibleChanges" when every change is sensitive or excluded, the errors of
// its git runs, and "contextTooLarge" with sizes when the rendered text exceeds 1 MiB.
std::expected<CommitContext, AiError> build_commit_context(const OperationContext& context,
                                                           const std::filesystem::path& repository,
                                                           std::uint32_t subject_limit, bool include_history,
                                                           const std::vector<std::string>& exclusions,
                                                           AiCommitWorkflow workflow,
                                                           const std::string& existing_message);

// The diff of the included changes' paths, with `base_arguments` (six of them) and literal
// pathspecs after "--", run in batches whose command lines stay within 8 KiB, 1 MiB in all. A path
// that an excluded change also touches is left out. "noEligibleChanges" when no path is left.
std::expected<std::string, AiError> context_diff(const OperationContext& context,
                                                 const std::filesystem::path& repository,
                                                 const std::vector<std::string>& base_arguments,
                                                 const std::vector<ChangedPath>& included,
                                                 const std::vector<ChangedPath>& excluded);

// The diff of every change of a listing, split into `every_change`: in one run, of the included
// paths when they fit on a command line, else of the whole diff less the excluded paths (the same
// diff); in batches as above only when neither fits.
std::expected<std::string, AiError> context_diff(const OperationContext& context,
                                                 const std::filesystem::path& repository,
                                                 const std::vector<std::string>& base_arguments,
                                                 const ContextPaths& every_change);

// The MD5 of HEAD (or "unborn"), the operation in progress (or "none") and the raw staged diff.
std::expected<std::array<unsigned char, 16>, AiError> staged_snapshot(const OperationContext& context,
                                                                      const std::filesystem::path& repository);

// The current branch's short name, or "detached HEAD" when HEAD names none or git cannot tell.
std::string current_branch(const OperationContext& context, const std::filesystem::path& repository);

// The messages of the last 20 commits that are not merges, joined by "\n---\n"; "None available."
// when there are none or they cannot be read.
std::string recent_commit_messages(const OperationContext& context, const std::filesystem::path& repository);

}  // namespace pelmor::ai
