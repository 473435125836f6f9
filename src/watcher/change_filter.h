#pragma once
// Which changes in a Git directory are worth a refresh. Git itself writes lock files and objects all
// the time (every command takes locks; a fetch or a garbage collection writes thousands of objects)
// and neither, on its own, changes what the window shows.

#include <filesystem>

#include "watcher/recursive_watcher.h"

namespace pelmor::watcher {

// A lock file (a name of valid UTF-8 ending in ".lock"), or anything in an object store: below a
// component ".git" directly followed by "objects", or below "objects" of the watched Git directory
// itself, whatever its name (the Git directory that a linked worktree or a submodule names).
bool is_noise_path(const std::filesystem::path& path, const std::filesystem::path& git_directory);

// Whether a reported change calls for a refresh: an overflow always does, as its changes are unknown.
bool is_relevant_change(const WatchEvent& event, const std::filesystem::path& git_directory);

}  // namespace pelmor::watcher
