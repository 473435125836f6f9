/*
 * Compares the file on disk, and then its unmerged index entries, with what the session recorded,
 * and hands back the bytes it read. Apply keeps those bytes for its roll-back, so they are the
 * very ones whose digest matched.
 */
#include "ai/conflicts/conflict_guards.h"

#include <utility>

#include "ai/conflicts/conflict_index.h"
#include "ai/repository/repository_file.h"
#include "support/crypto.h"

namespace pelmor::ai {

namespace {

// Whether the file's unmerged entries are those the proposal saved.
std::expected<void, AiError> require_saved_unmerged_index(const ConflictSession& session) {
  auto unmerged = unmerged_index_entries(OperationContext{}, session.repo_path, session.file_path);
  if (!unmerged) return std::unexpected(std::move(unmerged.error()));
  // Tested before the comparison, since an empty listing would otherwise be reported as a changed
  // index.
  if (unmerged->empty()) return std::unexpected(ai_error(error_code::no_unmerged_index));
  if (*unmerged != session.unmerged_index) return std::unexpected(ai_error(error_code::index_changed));
  return {};
}

}  // namespace

std::expected<std::string, AiError> read_unchanged_file(const ConflictSession& session) {
  auto file = safe_repository_file(session.repo_path, session.file_path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto bytes = read_bounded_file(*file, conflict_file_limit);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Apply records the digest of the text it wrote, so after a partial apply the merged text is
  // what has to match here.
  if (support::md5(*bytes) != session.content_digest) return std::unexpected(ai_error(error_code::file_changed));
  return bytes;
}

std::expected<std::string, AiError> read_unchanged_unmerged_file(const ConflictSession& session) {
  auto bytes = read_unchanged_file(session);
  if (!bytes) return bytes;
  if (auto saved = require_saved_unmerged_index(session); !saved) return std::unexpected(std::move(saved.error()));
  return bytes;
}

}  // namespace pelmor::ai
