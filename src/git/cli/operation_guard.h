#pragma once
// The guard against branch work (creating, switching, deleting, renaming a branch, changing its
// upstream, starting a rebase, cherry-pick or revert) while the repository is in the middle of a
// merge, rebase, cherry-pick or revert.

#include <expected>
#include <filesystem>
#include <string_view>

#include "git/git_error.h"

namespace pelmor::git {

// Refuses with "Cannot <label> while a merge is in progress" (or a rebase, cherry-pick, revert:
// the first found, in that order). The state files are read in the Git directory git names for
// the repository, so a linked worktree or a submodule checkout is guarded as well.
std::expected<void, GitError> ensure_no_active_branch_operation(const std::filesystem::path& repository,
                                                                std::string_view label);

}  // namespace pelmor::git
