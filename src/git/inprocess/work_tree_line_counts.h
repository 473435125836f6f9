#pragma once
// The added and removed lines of the work tree's changed files, counted in process with the
// numbers `git diff-files --numstat` gives: the index's blob against the file as git would store
// it, cleaned by the filters the library applies itself (line endings, ident). A file with a filter
// driver is left to git, which cleans it with the driver the user configured, if any.

#include <git2.h>

#include <string>
#include <vector>

#include "index_file.h"
#include "line_counts.h"

namespace pelmor::git::inprocess {

// What the in-process count found, and the paths it leaves to git: unmerged entries, submodules,
// files in another working-tree encoding or with a filter driver, and whatever could not be read.
struct WorkTreeLineCounts {
  LineCounts counts;
  std::vector<std::string> left_to_git;
};

// The counts of `paths` (as the index holds them). Binary content counts 0 and 0, decided as git
// decides it (the diff attribute and its driver's binary setting, else a NUL among the first 8,000
// bytes of either side, or a file above core.bigFileThreshold). Paths the index does not hold are
// left out.
WorkTreeLineCounts count_work_tree_lines(git_repository& repository, const IndexFile& index,
                                         const std::vector<std::string>& paths);

}  // namespace pelmor::git::inprocess
