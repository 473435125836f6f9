#pragma once
// One conflicted file made ready for the model: checked to be unmerged in the index, read safely
// inside the repository within a byte limit, and cut into its conflict regions. Blocking: it runs
// git and reads the file, so call it from a worker.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_regions.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

struct PreparedConflict {
  std::filesystem::path repo_path;      // canonical: absolute, links resolved
  std::string conflicted_bytes;         // the file as read, markers included
  std::string unmerged_index;           // `git ls-files -u -z` of the file, kept for undo
  std::vector<ConflictRegion> regions;  // in file order, never empty
  std::string operation;                // "merge", "rebase", "cherry-pick", "revert" or "unmerged index"
};

// Fails with "invalidRepository", the errors of git_output, "noUnmergedIndex" when the index holds
// no unmerged entry for the file, those of repository_operation, safe_repository_file and
// read_bounded_file ("contextTooLarge" without sizes past `limit` bytes), "unsupportedFile" for a
// NUL byte or text that is not UTF-8, and those of parse_conflict_regions. Errors carry a code only.
std::expected<PreparedConflict, AiError> prepare_conflict(const OperationContext& context,
                                                          const std::filesystem::path& repository,
                                                          std::string_view file_path, std::uint64_t limit);

}  // namespace pelmor::ai
