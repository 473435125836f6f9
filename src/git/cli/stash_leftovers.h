#pragma once
// What a partial stash leaves when its process is killed: the repository's index lock, which it
// holds throughout, and its private folder in the temporary directory. The folder is named after
// the process and holds a record of the lock it took, so that a later run, once that process is
// gone, removes both, and never a lock that git made after it.

#include <expected>
#include <filesystem>

#include "git/git_error.h"
#include "support/temporary_files.h"

namespace pelmor::git {

// A new folder for one partial stash in `parent`, named after this process.
std::expected<support::TemporaryFolder, GitError> make_stash_folder(const std::filesystem::path& parent);

// Writes into the stash's `folder` which file is its lock: `lock` as it is now (device, inode and
// change time, since a file made after it may get the same inode). Written again after each change
// of the lock.
std::expected<void, GitError> record_stash_lock(const std::filesystem::path& folder, const std::filesystem::path& lock);

// Removes the folders in `parent` of partial stashes whose process is gone, with the index lock
// each recorded when that lock is still the very file it made.
void remove_abandoned_stash_files(const std::filesystem::path& parent);

}  // namespace pelmor::git
