#pragma once
// A lock file of git's index that no running process holds: what a git killed mid-way (a stash
// pop, a rebase, a cherry-pick) leaves, and what makes every later git write fail until it goes.
// Whether a process holds it is asked of the system, and every doubt counts as held: a process of
// this user has the file open, or a git program of this user works in the repository (its working
// folder is in the work tree or the Git directory). Processes of other users cannot be looked at
// and are not counted.

#include <expected>
#include <filesystem>
#include <optional>

#include "git_error.h"

namespace pelmor::git {

// The index lock of the repository at `repository` (normalised) when it exists and no process
// holds it; nothing when there is none or one may hold it.
std::expected<std::optional<std::filesystem::path>, GitError> find_stale_index_lock(
    const std::filesystem::path& repository);

// Removes the index lock after checking again that it is stale; refuses when it is not there or
// a process may hold it.
std::expected<void, GitError> remove_stale_index_lock(const std::filesystem::path& repository);

}  // namespace pelmor::git
