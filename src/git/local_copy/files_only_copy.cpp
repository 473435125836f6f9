/*
 * Builds a files-only copy in a staged folder and hands it to finalisation.
 * perform_files_only_copy makes the folder, fills it with one or two passes of a recursive walk,
 * runs git init there unless the destination has a repository, and ends in commit_staged_result.
 * The walk reaches entries through open folder descriptors and carries paths alongside for error
 * messages. The pass over the destination also fills the snapshot's stamps, which go to
 * finalisation with the result. A failed step returns at once and leaves the partly filled folder
 * where it is.
 */
#include "git/local_copy/files_only_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "git/local_copy/file_system.h"
#include "git/local_copy/finalisation.h"
#include "git/local_copy/tree_removal.h"
#include "git/text_trim.h"
#include "support/file_descriptor.h"
#include "support/system_error_text.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;
using git::LocalCopyProgressPhase;
using support::FileDescriptor;

namespace {

// The file copy's one buffer, and how much is copied between two looks at the cancel flag.
constexpr std::size_t chunk_size = std::size_t{1024} * 1024;

// Drops the set-id and sticky bits: a source file of 04755 gives a copy of 0755.
constexpr mode_t file_mode_bits = 0777;
// Keeps the sticky bit for folders, so 01777 stays 01777 while 02775 becomes 0775.
constexpr mode_t folder_mode_bits = 0777 | S_ISVTX;

// The removal goes by name inside the open folder; the path only names the entry in the error.
LocalCopyStep remove_existing(int folder, const char* name, const fs::path& path) {
  if (auto removed = remove_entry_at(folder, name); !removed)
    return std::unexpected(filesystem_error(path, removed.error()));
  return {};
}

// Streams the content through the kernel where it can and through one buffer where it cannot,
// looking at the cancel flag before the first chunk and after each.
LocalCopyStep copy_content(int source, const fs::path& source_path, int target, const fs::path& target_path,
                           const OperationCancel& cancel) {
  // Starts with the kernel copy and switches at most once per file; the buffer is allocated only
  // at the switch.
  bool in_kernel = true;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
    if (in_kernel) {
      // No offsets are passed: the loop relies on each call going on where the last one stopped.
      // With full chunks, a file of 2.5 MiB takes three copies and a fourth call that returns 0.
      const ssize_t copied = copy_fs::copy_range(source, target, chunk_size);
      if (copied == 0) return {};
      if (copied > 0) continue;
      // Nothing was copied yet when the kernel refuses this pair of files.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        // Kept in a local because it is used twice, to pick the path and to build the error, and a
        // call in between could overwrite errno.
        const int error = errno;
        return std::unexpected(filesystem_error(error == EBADF ? source_path : target_path, error));
      }
      in_kernel = false;
      buffer = std::make_unique<char[]>(chunk_size);
    }
    const ssize_t read = copy_fs::read_some(source, buffer.get(), chunk_size);
    if (read < 0) {
      // Goes back to the top of the outer loop, so the cancel flag is looked at before the read is
      // tried again.
      if (errno == EINTR) continue;
      return std::unexpected(filesystem_error(source_path, errno));
    }
    if (read == 0) return {};
    // A write may take less than it was given: of 1000 bytes read, a step of 600 leaves 400 to
    // write from offset 600. Going on to the next read earlier would lose them.
    for (ssize_t written = 0; written < read;) {
      const ssize_t step =
          copy_fs::write_some(target, buffer.get() + written, static_cast<std::size_t>(read - written));
      if (step < 0) {
        // Retries the same remainder; written has not moved.
        if (errno == EINTR) continue;
        return std::unexpected(filesystem_error(target_path, errno));
      }
      written += step;
    }
  }
}

// The content goes in first, then the mode, then an explicit close; a failure on the way leaves
// the partial target in place for the caller to deal with.
LocalCopyStep copy_regular_file(int from, const char* name, const fs::path& source_path, int to,
                                const fs::path& target_path, const OperationCancel& cancel) {
  // The walk saw a regular file under this name. If a link has taken its place since, O_NOFOLLOW
  // makes the open fail instead of copying what the link points to.
  FileDescriptor source(copy_fs::open_at(from, name, O_RDONLY | O_NOFOLLOW));
  if (!source.is_open()) return std::unexpected(filesystem_error(source_path, errno));
  // O_EXCL: the target was cleared before, so anything there now is not ours to write through.
  FileDescriptor target(copy_fs::open_at(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (!target.is_open()) return std::unexpected(filesystem_error(target_path, errno));
  if (auto copied = copy_content(source.get(), source_path, target.get(), target_path, cancel); !copied) return copied;
  // Asked of the descriptor and not of the name, so the mode belongs to the very file whose
  // content was read.
  struct stat status{};
  if (copy_fs::status_of(source.get(), &status) != 0) return std::unexpected(filesystem_error(source_path, errno));
  // The mode given at creation is cut by the umask, so 0666 under 022 yields 0644; this call sets
  // the source's bits exactly.
  if (copy_fs::change_mode(target.get(), status.st_mode & file_mode_bits) != 0) {
    return std::unexpected(filesystem_error(target_path, errno));
  }
  // Closed by hand because some file systems report a failed write only at close, and a destructor
  // could not return that error.
  if (target.close() != 0) return std::unexpected(filesystem_error(target_path, errno));
  return {};
}

// Takes the fields that stamp_matches compares later. Of the mode only the type is kept, so a
// change of permissions alone does not count as a change.
EntryStamp stamp_of(const fs::path& relative, const struct stat& status) {
  return {.relative = relative.native(),
          .type = status.st_mode & S_IFMT,
          .size = status.st_size,
          .modified = status.st_mtim,
          .inode = status.st_ino,
          .device = status.st_dev};
}

}  // namespace

// Works depth first. `depth` is 0 for the top folder and matters only for the .git rule;
// `relative` grows by one name per level and serves the stamps.
LocalCopyStep copy_working_tree_inner(int from, const fs::path& from_path, int to, const fs::path& to_path,
                                      const OperationCancel& cancel, bool keep_nested_git_metadata, unsigned depth,
                                      std::vector<EntryStamp>* stamps, const fs::path& relative) {
  if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
  auto listing = copy_fs::list(from);
  if (!listing) return std::unexpected(filesystem_error(from_path, errno));
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(filesystem_error(from_path, errno));
      return {};
    }
    const char* name = entry->d_name;
    if (!is_listed_name(name)) continue;
    if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
    // Without the flag a .git is dropped at every depth; with it only the top one is, so lib/.git
    // is kept while .git is not.
    if (is_git_name(name) && !(keep_nested_git_metadata && depth > 0)) continue;
    copy_fs::failpoint("copy");
    const fs::path source_path = from_path / name;
    const fs::path target_path = to_path / name;
    struct stat status{};
    if (copy_fs::status_at(from, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(filesystem_error(source_path, errno));
    }
    // Stamped before the content is read, so an entry modified during the copy differs from its
    // stamp when the destination is checked.
    if (stamps != nullptr) stamps->push_back(stamp_of(relative / name, status));
    struct stat existing{};
    // Any failure counts as absent. If a file or link is there after all, creating the new one
    // fails on the taken name.
    const bool target_exists = copy_fs::status_at(to, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;

    if (S_ISLNK(status.st_mode)) {
      // A link cannot be created over an existing name, so whatever an earlier pass put there goes
      // first.
      if (target_exists) {
        if (auto removed = remove_existing(to, name, target_path); !removed) return removed;
      }
      std::string link_target;
      if (copy_fs::read_link_at(from, name, link_target) != 0) {
        return std::unexpected(
            local_copy_error(LocalCopyErrorCode::symlink_failure, source_path, support::system_error_text(errno)));
      }
      if (copy_fs::make_link_at(link_target.c_str(), to, name) != 0) {
        return std::unexpected(
            local_copy_error(LocalCopyErrorCode::symlink_failure, target_path, support::system_error_text(errno)));
      }
      continue;
    }
    if (S_ISREG(status.st_mode)) {
      if (target_exists) {
        if (auto removed = remove_existing(to, name, target_path); !removed) return removed;
      }
      if (auto copied = copy_regular_file(from, name, source_path, to, target_path, cancel); !copied) return copied;
      continue;
    }
    // The preparation's scan skips .git folders, so entries inside a nested one kept from the
    // destination are first checked here.
    if (!S_ISDIR(status.st_mode)) {
      return std::unexpected(local_copy_error(LocalCopyErrorCode::unsupported_file_type, source_path));
    }
    // Only an existing folder stays, to be merged into; a file or link in its place is removed.
    if (target_exists && !S_ISDIR(existing.st_mode)) {
      if (auto removed = remove_existing(to, name, target_path); !removed) return removed;
    }
    // EEXIST is the merge case. Should the name be something other than a folder by now,
    // O_DIRECTORY and O_NOFOLLOW make the open below fail.
    if (copy_fs::make_folder_at(to, name, 0777) != 0 && errno != EEXIST) {
      return std::unexpected(filesystem_error(target_path, errno));
    }
    FileDescriptor inner_from(copy_fs::open_at(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!inner_from.is_open()) return std::unexpected(filesystem_error(source_path, errno));
    FileDescriptor inner_to(copy_fs::open_at(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!inner_to.is_open()) return std::unexpected(filesystem_error(target_path, errno));
    // A read-only folder copied before (from the destination) takes the source's entries too; its
    // mode is the source's once they are in.
    if (target_exists && (existing.st_mode & S_IRWXU) != S_IRWXU) {
      // An existing 0555 becomes 0755 for now, as entries cannot be created in a folder its owner
      // may not write to.
      if (copy_fs::change_mode(inner_to.get(), (existing.st_mode & folder_mode_bits) | S_IRWXU) != 0) {
        return std::unexpected(filesystem_error(target_path, errno));
      }
    }
    if (auto copied = copy_working_tree_inner(inner_from.get(), source_path, inner_to.get(), target_path, cancel,
                                              keep_nested_git_metadata, depth + 1, stamps, relative / name);
        !copied) {
      return copied;
    }
    struct stat folder_status{};
    if (copy_fs::status_of(inner_from.get(), &folder_status) != 0) {
      return std::unexpected(filesystem_error(source_path, errno));
    }
    // Set only after the entries are in: a source folder of 0555, applied earlier, would block the
    // copy into it.
    if (copy_fs::change_mode(inner_to.get(), folder_status.st_mode & folder_mode_bits) != 0) {
      return std::unexpected(filesystem_error(target_path, errno));
    }
  }
}

// Any unsuccessful exit of the first command leads to the plain one, whatever the cause, and only
// the second one's error text is reported. Failing to run git at all is not retried.
LocalCopyStep run_git_init(const fs::path& folder) {
  auto first = run_copy_git({"init", "-b", "main"}, folder);
  if (!first) return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, first.error().message));
  if (first->succeeded()) return {};
  auto plain = run_copy_git({"init"}, folder);
  if (!plain) return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, plain.error().message));
  if (!plain->succeeded()) {
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::git_failure, folder, std::string(git::trim(plain->stderr_text()))));
  }
  return {};
}

LocalCopyOutcome perform_files_only_copy(FilesOnlyCopy copy, const git::ProgressSink& progress,
                                         const OperationCancel& cancel) {
  // A folder already there is an error, so the passes start from an empty result.
  if (copy_fs::make_folder_at(AT_FDCWD, copy.staged_result.c_str(), 0777) != 0) {
    return std::unexpected(filesystem_error(copy.staged_result, errno));
  }
  FileDescriptor result(copy_fs::open_at(AT_FDCWD, copy.staged_result.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!result.is_open()) return std::unexpected(filesystem_error(copy.staged_result, errno));
  send_local_copy_phase(progress, LocalCopyProgressPhase::copying);

  struct stat destination_status{};
  // stat and the open below follow links, so the destination may itself be a link to a folder. One
  // that cannot be looked at is skipped.
  if (copy.drop_on_top && ::stat(copy.destination.c_str(), &destination_status) == 0) {
    FileDescriptor destination(copy_fs::open_at(AT_FDCWD, copy.destination.c_str(), O_RDONLY | O_DIRECTORY));
    if (!destination.is_open()) return std::unexpected(filesystem_error(copy.destination, errno));
    // Points into copy.snapshot, which therefore must not be moved from before this pass ends.
    std::vector<EntryStamp>* stamps = copy.snapshot ? &copy.snapshot->copied : nullptr;
    // The destination goes first so that the source wins: with a.txt and b.txt here and b.txt in
    // the source, the result holds this a.txt and the source's b.txt.
    if (auto copied = copy_working_tree_inner(destination.get(), copy.destination, result.get(), copy.staged_result,
                                              cancel, true, 0, stamps);
        !copied) {
      return std::unexpected(std::move(copied.error()));
    }
  }
  FileDescriptor source(copy_fs::open_at(AT_FDCWD, copy.source_tree.c_str(), O_RDONLY | O_DIRECTORY));
  if (!source.is_open()) return std::unexpected(filesystem_error(copy.source_tree, errno));
  // No stamps for this pass, since they describe the destination alone.
  if (auto copied = copy_working_tree_inner(source.get(), copy.source_tree, result.get(), copy.staged_result, cancel,
                                            false, 0, nullptr);
      !copied) {
    return std::unexpected(std::move(copied.error()));
  }
  // Neither pass copies a top-level .git, so git init finds none in the result.
  if (!copy.destination_is_repository) {
    send_local_copy_phase(progress, LocalCopyProgressPhase::initialising);
    copy_fs::failpoint("initialising");
    if (auto initialised = run_git_init(copy.staged_result); !initialised) {
      return std::unexpected(std::move(initialised.error()));
    }
  }
  // run_git_init takes no cancel flag, so a cancel that came during it is noticed here, before the
  // commit begins.
  if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
  send_local_copy_phase(progress, LocalCopyProgressPhase::finalising);
  return commit_staged_result({.destination = copy.destination,
                               .staged_result = copy.staged_result,
                               .staging = copy.staging,
                               .destination_is_repository = copy.destination_is_repository,
                               .snapshot = std::move(copy.snapshot)},
                              progress, cancel);
}

}  // namespace pelmor::git::local_copy
