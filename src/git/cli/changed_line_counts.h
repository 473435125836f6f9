#pragma once
// The unstaged line counts of the paths a status found changed. `git diff-files --numstat` looks at
// every entry of the index again; handed an index of just the changed entries (as the status wrote
// them, with no stat information, so that git reads each file) it reads only those.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "git/porcelain_output.h"
#include "git/repository_programs.h"

namespace pelmor::git {

// Path (exactly as in the repository) to additions and deletions; binary content counts 0 and 0.
using LineCounts = std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

// The counts `git diff-files --numstat` gives for `entries`, read on an index of those entries
// only. Absent when that index cannot be made (also when git cannot read this program's temporary
// files) or git fails: the caller then counts on the full index. `programs` is the read's look-up
// (read_programs), shared by all its runs.
std::optional<LineCounts> count_changed_lines(const std::filesystem::path& repository,
                                              const std::vector<const PorcelainV2Entry*>& entries,
                                              const ReadPrograms& programs);

}  // namespace pelmor::git
