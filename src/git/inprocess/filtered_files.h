#pragma once
// The work tree's files that only git can compare with the index: a filter driver cleans them
// before they are compared, and which driver that is (the one the user configured, or none) is
// git's to decide.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::git::inprocess {

// What git says of `paths` (raw, as the index holds them) in the work tree of `base`: raw path to
// "modified" or "deleted" for each that changed. Absent when git cannot be asked, or fails.
std::optional<std::map<std::string, std::string>> filtered_files_changes(const std::filesystem::path& base,
                                                                         const std::vector<std::string>& paths);

}  // namespace pelmor::git::inprocess
