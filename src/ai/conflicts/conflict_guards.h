#pragma once
// What apply and undo check before they touch a proposal's file: that the file and its unmerged
// index entries are still what the proposal last saw, so that stale work never overwrites newer.
// Blocking.

#include <cstddef>
#include <expected>
#include <string>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_session.h"

namespace pelmor::ai {

// The file read before apply and undo write it may hold at most this many bytes.
inline constexpr std::size_t conflict_file_limit = 1 << 20;

// The file's bytes when their digest is the proposal's. Fails with the errors of
// safe_repository_file and read_bounded_file, and "fileChanged".
std::expected<std::string, AiError> read_unchanged_file(const ConflictSession& session);

// The file's bytes when neither they nor its unmerged entries moved on since the proposal: the
// errors of read_unchanged_file, then those of git_output, "noUnmergedIndex" when the file has no
// unmerged entries and "indexChanged" when they are not those the proposal saved.
std::expected<std::string, AiError> read_unchanged_unmerged_file(const ConflictSession& session);

}  // namespace pelmor::ai
