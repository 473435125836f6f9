#pragma once
// What reached the backup of a files-only finalisation after the destination was last checked: a
// program that still had one of the destination's folders open, or one of its files, saved there
// while the entries moved. Such a backup is the only copy of that work and is not removed.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::git::local_copy {

// The time to compare with: the file system's own clock, whose coarse ticks stamp every change.
timespec backup_check_time();

// The first entry of the backup folder (its path below the folder, in display text) that arrived
// or changed since `checked_at`, or whose top-level name is not among `checked_names` (the
// destination's names when it was checked, ".git" in any case left out; none: not compared). The renames that filled
// the backup touch only the status times of its top-level entries, so those are judged by their content's time; a
// folder that cannot be listed is judged by its own times.
std::optional<std::string> first_backup_arrival(const std::filesystem::path& backup, timespec checked_at,
                                                const std::optional<std::vector<std::string>>& checked_names);

}  // namespace pelmor::git::local_copy
