#pragma once
// Line counts of the work tree's changed files only. `git diff-files --numstat` spends its time on
// every entry of the index; handed an index that holds just the changed entries (with their
// recorded stat information and the index's own time, so that git judges each entry as it would
// in the full index) it reads only those, and several such runs can share out one status.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "index_file.h"
#include "line_counts.h"

namespace pelmor::git::inprocess {

// The counts `git diff-files --numstat` gives for `paths` (as the index holds them: every stage
// of an unmerged one), read on an index of those entries only, besides the attribute and
// submodule files git may read from the index. Paths the index does not hold are left out.
// Absent when that index cannot be written or git fails: the caller then counts on the full index.
std::optional<LineCounts> count_changed_lines(const std::filesystem::path& base, const IndexFile& index,
                                              const std::vector<std::string>& paths);

}  // namespace pelmor::git::inprocess
