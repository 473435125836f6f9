#pragma once
// The merge, rebase, cherry-pick or revert a repository is in the middle of, read from the state
// files in its Git directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/status_replies.h"

namespace pelmor::git::inprocess {

// The branch a merge subject names after `prefix` ("Merge branch '"): the text up to the next
// apostrophe, or to the end, trimmed; absent when the subject does not start with the prefix or
// the name is empty.
std::optional<std::string> parse_merge_subject_branch(std::string_view subject, std::string_view prefix);

// Fills the in-progress flags and their details of `status`, and takes `conflicts` as its
// conflicted files while any of the four operations is in progress.
void fill_operation_state(RepoStatus& status, const std::filesystem::path& git_directory,
                          std::vector<ConflictFileItem> conflicts);

}  // namespace pelmor::git::inprocess
