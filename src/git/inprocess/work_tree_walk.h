#pragma once
// The walk of the index against the work tree for one share of the top-level names, with the
// line counts of what it found changed. Shares walk on threads of their own, each on a repository
// handle and index of its own (a handle serves one thread at a time).

#include <git2.h>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "library_error.h"
#include "line_counts.h"

namespace pelmor::git::inprocess {

// What every share is told alike.
struct WorkTreeWalkSettings {
  std::filesystem::path base;      // the work tree's top folder
  unsigned int untracked_flags;    // GIT_DIFF_INCLUDE_UNTRACKED and its kin, or none
  bool count_lines;                // count the share's changes on an index of its own
  // Paths (as the index holds them) added with `git add --intent-to-add`: the library sees
  // additions of the index, git sees additions of the work tree.
  std::unordered_set<std::string> intent_to_add;
};

struct WorkTreeShare {
  std::map<std::string, std::string> unstaged;  // path to status word
  std::set<std::string> untracked;              // as reported: an untracked folder once, with "/"
  std::vector<std::string> changed;             // the unstaged paths as the index holds them
  // The counts of `changed`, when asked for and there was a change; absent when they could not
  // be taken that way.
  std::optional<LineCounts> counts;
};

// The walk of the top-level names `names` (all of the tree when empty) on `repository` and its
// `index`, read by the calling thread only.
std::expected<WorkTreeShare, LibraryError> walk_work_tree_share(git_repository& repository, git_index& index,
                                                                const std::vector<std::string>& names,
                                                                const WorkTreeWalkSettings& settings);

// An untracked path (as the repository's bytes) as reported: the highest folder on its way that
// holds nothing tracked, written with a trailing "/", so one entry stands for a whole untracked
// tree.
std::string reported_untracked_path(const std::filesystem::path& base, git_index& index, const std::string& path);

}  // namespace pelmor::git::inprocess
