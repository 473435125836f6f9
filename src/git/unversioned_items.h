#pragma once
// The untracked entries of a status as the window lists them: each a file or a folder.

#include <filesystem>
#include <string>
#include <vector>

#include "git/records/status_replies.h"

namespace pelmor::git {

// One item per untracked path, in order: a folder when `repository` joined with it is one.
std::vector<UnversionedItem> refresh_unversioned_items(const std::filesystem::path& repository,
                                                       const std::vector<std::string>& paths);

}  // namespace pelmor::git
