#pragma once
// The index steps of a conflict proposal: reading the file's entries when it is prepared, applied
// and undone, staging the resolved file, and putting back the unmerged entries (stages 1 to 3) it had before. Git gets
// the path literally, so "data[1].csv" never also touches "data1.csv". Blocking.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// The unmerged-entries listing may hold at most this many bytes.
inline constexpr std::size_t unmerged_index_limit = 65536;

// `git add` of the file, then its entries as `git ls-files --stage -z` lists them. Fails with
// "gitUnavailable", "conflictStageFailed" (git add fails, or the file has no entry afterwards) or
// an error of git_output.
std::expected<std::string, AiError> stage_conflict_file(const std::filesystem::path& repository,
                                                        std::string_view file_path);

// The file's unmerged entries (stages 1 to 3) as `git ls-files -u -z` lists them, at most
// unmerged_index_limit bytes; the errors of git_output.
std::expected<std::string, AiError> unmerged_index_entries(const OperationContext& context,
                                                           const std::filesystem::path& repository,
                                                           std::string_view file_path);

// The file's index entries as `git ls-files --stage -z` lists them; the errors of git_output.
std::expected<std::string, AiError> staged_index_entries(const std::filesystem::path& repository,
                                                         std::string_view file_path);

// Replaces every index entry of the file with `saved`, the file's earlier `git ls-files -u -z`.
// Fails with "gitUnavailable" when git cannot start and "conflictUndoFailed" for saved entries of
// no recognisable form or a failing `git update-index`.
std::expected<void, AiError> restore_unmerged_index(const std::filesystem::path& repository, std::string_view file_path,
                                                    std::string_view saved);

}  // namespace pelmor::ai
