#pragma once
// The merge, rebase, cherry-pick or revert a repository is in the middle of, read from the state
// files in its Git directory.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/records/status_replies.h"

namespace pelmor::git::inprocess {

// Fills the in-progress flags and their details of `status`, and takes `conflicts` as its
// conflicted files, in progress or not.
void fill_operation_state(RepoStatus& status, const std::filesystem::path& git_directory,
                          std::vector<ConflictFileItem> conflicts);

}  // namespace pelmor::git::inprocess
