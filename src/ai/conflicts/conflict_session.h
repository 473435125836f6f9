#pragma once
// A conflict proposal as the back end keeps it until it is applied, regenerated or undone: the
// file as it was read, its unmerged index entries, one replacement per region, and what has been
// applied so far. The page only ever sees the proposal's identifier.

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/conflicts/conflict_regions.h"

namespace pelmor::ai {

struct ConflictReplacement {
  std::string id;           // the region's id
  ByteRange range;          // of the whole region in the conflicted bytes, never in a merged text
  std::string replacement;  // takes the place of the whole range

  friend bool operator==(const ConflictReplacement&, const ConflictReplacement&) = default;
};

struct ConflictSession {
  std::filesystem::path repo_path;                // canonical; shown as text with U+FFFD for bytes that are not UTF-8
  std::string file_path;                          // relative, as the request named it, and as it is handed to git
  std::string conflicted_bytes;                   // the file when the proposal was made
  std::string unmerged_index;                     // `git ls-files -u -z` of the file then, stages 1 to 3
  std::optional<std::string> staged_index;        // `git ls-files --stage -z` once an apply staged the file
  std::vector<ConflictReplacement> replacements;  // in file order
  std::set<std::string> applied_regions;          // ids written to the file so far
  std::chrono::steady_clock::time_point created_at;  // never renewed
  std::string content_digest;                        // 16-byte MD5 of what the file should hold now

  // A new proposal: nothing applied, nothing staged, the digest of the conflicted bytes.
  static ConflictSession create(std::filesystem::path repo_path, std::string file_path, std::string conflicted_bytes,
                                std::string unmerged_index, std::vector<ConflictReplacement> replacements,
                                std::chrono::steady_clock::time_point created_at);

  friend bool operator==(const ConflictSession&, const ConflictSession&) = default;
};

}  // namespace pelmor::ai
