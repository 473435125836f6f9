#pragma once
// Before a files-only copy writes anything: the source and destination trees hold nothing the copy
// cannot reproduce (pipes, sockets, devices, unreadable links), the source's submodules have their
// working trees, the destination's own repository (if any) is usable in place, and the destination
// is recorded so that finalisation can refuse one that changed meanwhile.

#include <sys/types.h>

#include <ctime>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/local_copy/copy_support.h"

namespace pelmor::git::local_copy {

// One entry copied from the destination into the result, as it was when copied.
struct EntryStamp {
  std::string relative;  // below the destination, in its own bytes
  mode_t type = 0;       // the S_IFMT bits
  off_t size = 0;
  timespec modified{};
  ino_t inode = 0;
  dev_t device = 0;
};

// The destination as the preparation saw it, and what the copy took from it.
struct DestinationIdentity {
  std::filesystem::path canonical_path;  // canonical_destination_path
  std::vector<std::string> names;        // top-level names, lossy text, ".git" in any case left out
  bool has_git = false;                  // a ".git" entry was there (not followed)
  std::vector<EntryStamp> copied{};      // drop on top: every entry copied from it
};

struct FilesOnlyPreparation {
  bool destination_is_repository = false;
  std::optional<DestinationIdentity> snapshot;  // none: the destination did not exist
};

// The scans and checks in order: the source (when local) and its submodules, the destination's
// repository, the destination's tree (when it exists), then the snapshot.
std::expected<FilesOnlyPreparation, git::LocalCopyError> prepare_files_only_copy(
    const std::filesystem::path& destination, const std::optional<std::filesystem::path>& source,
    const OperationCancel& cancel);

// Every entry below `folder` (".git" in any case skipped at every depth) is a file, a folder or a
// readable link; "unsupportedFileType", "symlinkFailure" or "filesystemFailure" with the entry.
LocalCopyStep preflight_working_tree(const std::filesystem::path& folder, const OperationCancel& cancel);

// Each submodule of the working tree `folder` has its own working tree: "submoduleUnavailable"
// with its path when one is not initialised, in conflict, missing or empty.
LocalCopyStep validate_local_submodules(const std::filesystem::path& folder, const OperationCancel& cancel);

// Whether the destination holds a repository whose working tree is the destination itself;
// "bareRepository", "externalWorktree" or "invalidDestination" when its `.git` cannot serve.
std::expected<bool, git::LocalCopyError> validate_destination_repository(const std::filesystem::path& destination);

// The snapshot of an existing destination; none when it cannot be looked at.
std::expected<std::optional<DestinationIdentity>, git::LocalCopyError> record_destination_identity(
    const std::filesystem::path& destination);

// "destinationChanged" when the destination appeared, vanished, moved, gained or lost a top-level
// name or its `.git`, or an entry copied from it changed type, size, modification time or inode.
LocalCopyStep check_destination_unchanged(const std::filesystem::path& destination,
                                          const std::optional<DestinationIdentity>& snapshot);

}  // namespace pelmor::git::local_copy
