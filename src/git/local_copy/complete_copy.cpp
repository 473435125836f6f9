/*
 * Clones into a "repository" folder inside a fresh workspace, then renames that folder to the
 * destination. Once the workspace exists, each way out disposes of it: failures discard it,
 * success ends in its cleanup. A failed or cancelled clone therefore never touches the destination
 * path.
 */
#include "git/local_copy/complete_copy.h"

#include <fcntl.h>
#include <cstdio>

#include <cerrno>
#include <filesystem>

#include "git/local_copy/copy_clone.h"
#include "git/local_copy/file_system.h"
#include "git/local_copy/staging_folder.h"
#include "support/system_error_text.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;
using git::LocalCopyProgressPhase;

LocalCopyOutcome run_complete_repository_copy(std::string_view source, std::string_view destination,
                                              const git::ProgressSink& progress, const OperationCancel& cancel,
                                              const std::optional<std::string>& branch) {
  auto staging = create_copy_workspace(destination);
  if (!staging) return std::unexpected(std::move(staging.error()));
  const fs::path target = *staging / "repository";
  send_local_copy_phase(progress, LocalCopyProgressPhase::cloning);
  if (auto cloned = run_local_copy_git_clone(source, target, branch, true, progress, cancel); !cloned) {
    discard_staging_folder(*staging);
    return std::unexpected(std::move(cloned.error()));
  }
  copy_fs::failpoint("cloned");
  // The flag can be set after git has already finished. This is the last time it is read here, so
  // a later cancel no longer stops the rename.
  if (is_cancelled(cancel)) {
    discard_staging_folder(*staging);
    return std::unexpected(cancelled_error());
  }
  send_local_copy_phase(progress, LocalCopyProgressPhase::finalising);
  const fs::path destination_path(destination);
  // What appeared at the destination since it was checked stays: the rename never replaces it.
  if (copy_fs::rename_at(AT_FDCWD, target.c_str(), AT_FDCWD, destination_path.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved first, since the system calls made while discarding the workspace may overwrite errno.
    const int error = errno;
    discard_staging_folder(*staging);
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::filesystem_failure, destination_path, support::system_error_text(error)));
  }
  // The clone has left the workspace by now and the destination is complete, so what this returns
  // can add a warning to a finished copy.
  return cleanup_workspace_warning(*staging);
}

}  // namespace pelmor::git::local_copy
