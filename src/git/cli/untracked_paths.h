#pragma once
// The untracked files of a working tree, as a stash of chosen paths may take them.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git/git_error.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Files git does not track and does not ignore, in git's order. Untracked nested repositories,
// which git lists as folders, are left out.
std::expected<std::vector<std::string>, GitError> untracked_paths(const std::filesystem::path& repository);

// untracked_paths of the request's repository.
std::expected<std::vector<std::string>, GitError> list_stash_untracked_paths(const RepoRequest& request);

}  // namespace pelmor::git
