#pragma once
// The work tree's files that only git can compare with the index: a filter driver cleans them
// before they are compared, and which driver that is (the one the user configured, or none) is
// git's to decide.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "index_file.h"

namespace pelmor::git::inprocess {

// The paths of `paths` (raw, as `index` holds them, each a file present in the work tree of
// `base`) whose content git finds changed, each with "modified". Absent when git cannot be asked,
// or fails.
std::optional<std::map<std::string, std::string>> filtered_files_changes(const std::filesystem::path& base,
                                                                         const IndexFile& index,
                                                                         const std::vector<std::string>& paths);

}  // namespace pelmor::git::inprocess
