#pragma once
// The merge, rebase, cherry-pick or revert a repository is in the middle of, read from the state
// files in its Git directory.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/rebase_state.h"
#include "git/records/status_replies.h"

namespace pelmor::git::inprocess {

// Fills the in-progress flags and their details of `status`, and takes `conflicts` as its
// conflicted files, in progress or not. The commits of a rebase, cherry-pick or revert are named by
// `abbreviate`.
void fill_operation_state(RepoStatus& status, const std::filesystem::path& git_directory,
                          std::vector<ConflictFileItem> conflicts, const Abbreviate& abbreviate);

}  // namespace pelmor::git::inprocess
