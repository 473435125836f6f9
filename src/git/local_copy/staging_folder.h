#pragma once
// The staging folder in which a local copy is built beside its destination, so that the finished
// copy reaches the destination by renames within one file system: ".pelmor-local-copy-{pid}-{ns}-{n}"
// in the destination's parent (as written; "." without one). Its fixed subfolders are "repository"
// (a complete copy), "source" (a clone to copy files from), "result" (the files-only result) and
// "backup" (the destination's former entries while the result moves in).

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "git/local_copy/copy_support.h"

namespace pelmor::git::local_copy {

inline constexpr std::string_view staging_folder_prefix = ".pelmor-local-copy-";
inline constexpr std::string_view backup_folder_name = "backup";

// Removes the staging folders in `base` that copies killed mid-way left: this user's folders of the
// staging naming whose process is gone, except one whose backup holds the destination's entries.
void remove_abandoned_staging_folders(const std::filesystem::path& base);

// Creates a new staging folder for `destination`, trying 100 names, after removing the abandoned
// ones beside it; "filesystemFailure" with the base folder and "Unable to allocate a unique staging
// directory" when all exist.
std::expected<std::filesystem::path, git::LocalCopyError> create_copy_workspace(std::string_view destination);

// Removes the staging folder after a successful copy; the warning "backupCleanupFailed" with its
// path and the system's text when that fails.
std::optional<git::LocalCopyWarning> cleanup_workspace_warning(const std::filesystem::path& staging);

// Removes the staging folder after a failed copy. The copy's error is what the page needs, so a
// failure here is one line on standard error. A staging folder whose backup still holds entries is
// kept: they are the destination's own.
void discard_staging_folder(const std::filesystem::path& staging);

}  // namespace pelmor::git::local_copy
