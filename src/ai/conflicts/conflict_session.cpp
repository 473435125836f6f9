/*
 * Builds a proposal in its starting state from what a run read and produced. The digest starts out
 * matching the conflicted bytes, and the fields left unnamed keep their empty defaults.
 */
#include "ai/conflicts/conflict_session.h"

#include <utility>

#include "support/crypto.h"

namespace pelmor::ai {

ConflictSession ConflictSession::create(std::filesystem::path repo_path, std::string file_path,
                                        std::string conflicted_bytes, std::string unmerged_index,
                                        std::vector<ConflictReplacement> replacements,
                                        std::chrono::steady_clock::time_point created_at) {
  // Hashed before the return, because the initializers run in field order and `conflicted_bytes`
  // has been moved away by the time `content_digest` is set.
  std::string digest = support::md5(conflicted_bytes);
  return ConflictSession{.repo_path = std::move(repo_path),
                         .file_path = std::move(file_path),
                         .conflicted_bytes = std::move(conflicted_bytes),
                         .unmerged_index = std::move(unmerged_index),
                         .replacements = std::move(replacements),
                         .created_at = created_at,
                         .content_digest = std::move(digest)};
}

}  // namespace pelmor::ai
