#pragma once
// Whether the repository is in the middle of a merge, rebase, cherry-pick or revert, told by the
// state entries Git leaves in its own directory (a linked worktree's own one), never read.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ai/ai_error.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// "merge", "rebase", "cherry-pick" or "revert", tested in that order (MERGE_HEAD, rebase-merge,
// rebase-apply, CHERRY_PICK_HEAD, REVERT_HEAD); nothing when none is in progress. The errors of
// git_output; "gitFailed" when Git's directory is not UTF-8. Blocking.
std::expected<std::optional<std::string>, AiError> repository_operation(const OperationContext& context,
                                                                        const std::filesystem::path& repository);

}  // namespace pelmor::ai
