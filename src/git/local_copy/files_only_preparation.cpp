/*
 * Checks that a files-only copy can go ahead, and records the destination so that it can be
 * compared later. prepare_files_only_copy runs the checks in order and stops at the first failure.
 * A recursive scan covers the entries outside .git folders, while submodules are judged by
 * .gitmodules in a tree without .git and by git's own status in a repository. The destination's
 * repository is judged by git's answers, with paths compared in canonical form. The snapshot
 * leaves here without stamps; the copy's walk adds them, and check_destination_unchanged holds
 * both against the destination as it is then.
 */
#include "git/local_copy/files_only_preparation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include "git/local_copy/file_system.h"
#include "git/local_copy/request_checks.h"
#include "git/text_trim.h"
#include "support/file_descriptor.h"
#include "support/system_error_text.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;
using support::FileDescriptor;

namespace {

// Submodules inside submodules are followed this deep at most.
constexpr int submodule_depth_limit = 32;

std::string trimmed_standard_error(const support::ProcessOutput& output) {
  return std::string(git::trim(output.stderr_text()));
}

// Descends through open descriptors, like the copy's walk, and uses the path only to name entries
// in errors. The first entry that cannot be copied ends the whole scan.
LocalCopyStep scan_open_folder(int folder, const fs::path& path, const OperationCancel& cancel) {
  if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
  copy_fs::failpoint("scan");
  auto listing = copy_fs::list(folder);
  if (!listing) return std::unexpected(filesystem_error(path, errno));
  for (;;) {
    // Cleared so that a null from readdir with errno still 0 means the end of the folder and not a
    // failure.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(filesystem_error(path, errno));
      return {};
    }
    const std::string_view name = entry->d_name;
    if (!is_listed_name(name)) continue;
    if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
    // The pass over the source copies no .git, so what lies inside does not have to be
    // reproducible.
    if (is_git_name(name)) continue;
    const fs::path entry_path = path / name;
    struct stat status{};
    if (copy_fs::status_at(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(filesystem_error(entry_path, errno));
    }
    if (S_ISLNK(status.st_mode)) {
      std::string target;
      // The text is read only to prove that it can be and is then dropped. Where the link points
      // does not matter, so a dangling one passes.
      if (copy_fs::read_link_at(folder, entry->d_name, target) != 0) {
        return std::unexpected(
            local_copy_error(LocalCopyErrorCode::symlink_failure, entry_path, support::system_error_text(errno)));
      }
      continue;
    }
    if (S_ISREG(status.st_mode)) continue;
    if (!S_ISDIR(status.st_mode)) {
      return std::unexpected(local_copy_error(LocalCopyErrorCode::unsupported_file_type, entry_path));
    }
    // O_NOFOLLOW keeps the scan inside the tree if a link has replaced the folder since its status
    // was read.
    FileDescriptor inner(copy_fs::open_at(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!inner.is_open()) return std::unexpected(filesystem_error(entry_path, errno));
    if (auto scanned = scan_open_folder(inner.get(), entry_path, cancel); !scanned) return scanned;
  }
}

// With an error code, status does not throw for a path it cannot look at; such a path and a
// dangling link both count as absent.
bool exists_following_links(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// Looks at the entry itself, so a .git that is a dangling link counts as present here, unlike in
// exists_following_links.
bool exists_not_following(const fs::path& path) {
  struct stat status{};
  return copy_fs::status_at(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// realpath allocates the text when given no buffer, hence the release through free. A path that
// does not resolve, for instance because it is missing, is returned as it was spelled.
fs::path canonical_or_itself(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? fs::path(resolved.get()) : path;
}

// A submodule path as .gitmodules may give it that stays inside its repository.
bool is_contained_relative_path(const fs::path& path) {
  // modules/lib passes; an empty path, /lib, ../lib and modules/../lib do not.
  if (path.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// Git leaves an empty folder where a submodule was not initialised, so existing is not enough. A
// folder that cannot be opened counts as one without entries.
bool is_folder_with_entries(const fs::path& path) {
  std::error_code error;
  if (!fs::is_directory(fs::status(path, error))) return false;
  fs::directory_iterator entries(path, error);
  return !error && entries != fs::directory_iterator();
}

// Declared ahead because this and check_listed_submodules call each other, one level deeper each
// time.
LocalCopyStep check_submodules(const fs::path& folder, const OperationCancel& cancel, int depth,
                               std::set<fs::path>& visited);

// A working tree without metadata: the submodules that .gitmodules lists must each be a folder
// with entries, and are checked in turn.
LocalCopyStep check_listed_submodules(const fs::path& folder, const OperationCancel& cancel, int depth,
                                      std::set<fs::path>& visited) {
  // The whole key: a bare "path" would also match names such as submodule.libpath.url.
  auto listed =
      run_copy_git({"config", "--file", ".gitmodules", "--null", "--get-regexp", R"(^submodule\..*\.path$)"}, folder);
  if (!listed)
    return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, listed.error().message));
  // git config exits with 1 when no key matches. That means no submodules are listed: the output
  // is empty and the loop below does not run.
  if (listed->signal != 0 || (listed->exit_code != 0 && listed->exit_code != 1)) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, trimmed_standard_error(*listed)));
  }
  const std::string output = listed->stdout_text();
  for (std::size_t start = 0; start < output.size();) {
    // With --null a record is the key, a newline and the value, ended by a zero byte. For
    // "submodule.lib.path\nlibs/lib" the value is libs/lib. If the last terminator is missing,
    // find returns npos and min takes the rest of the output.
    const std::size_t end = std::min(output.find('\0', start), output.size());
    const std::string_view record = std::string_view(output).substr(start, end - start);
    start = end + 1;
    if (record.empty()) continue;
    if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
    const std::size_t newline = record.find('\n');
    // A key without a value has no newline and names no folder to check.
    if (newline == std::string_view::npos) continue;
    const std::string_view value = git::trim(record.substr(newline + 1));
    // A path leading out of the repository is passed over, not reported, so nothing outside
    // `folder` is examined on account of its spelling.
    if (value.empty() || !is_contained_relative_path(fs::path(value))) continue;
    const fs::path submodule = folder / value;
    if (!is_folder_with_entries(submodule)) {
      return std::unexpected(local_copy_error(LocalCopyErrorCode::submodule_unavailable, submodule));
    }
    // The same visited set goes down with the depth, and together they end the recursion when
    // submodules lead back to one another.
    if (auto checked = check_submodules(submodule, cancel, depth + 1, visited); !checked) return checked;
  }
  return {};
}

// A repository: git's own view of every submodule, nested ones included.
LocalCopyStep check_initialised_submodules(const fs::path& folder, const OperationCancel& cancel) {
  // --recursive makes git descend by itself, so this branch needs neither the depth nor the
  // visited set.
  auto status = run_copy_git({"submodule", "status", "--recursive"}, folder);
  if (!status)
    return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, status.error().message));
  if (!status->succeeded()) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, folder, trimmed_standard_error(*status)));
  }
  const std::string output = status->stdout_text();
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = std::string_view(output).substr(start, end - start);
    start = end + 1;
    if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
    if (line.ends_with('\r')) line.remove_suffix(1);
    // '-' marks a submodule not initialised and 'U' one in conflict. Other lines pass, including
    // '+', where a different commit is checked out but there is still a working tree to copy.
    if (line.empty() || (line.front() != '-' && line.front() != 'U')) continue;
    // Skips the mark and the hash, then the blanks. In "-1a2b libs/lib" the first blank is at 5
    // and the path starts at 6. Without a blank both searches give npos, and the error goes out
    // without a path.
    const std::size_t field = line.find_first_not_of(" \t", line.find_first_of(" \t", 0));
    if (field == std::string_view::npos) {
      return std::unexpected(local_copy_error(LocalCopyErrorCode::submodule_unavailable));
    }
    const std::size_t field_end = line.find_first_of(" \t", field);
    const std::string_view path =
        line.substr(field, field_end == std::string_view::npos ? line.npos : field_end - field);
    return std::unexpected(local_copy_error(LocalCopyErrorCode::submodule_unavailable, folder / path));
  }
  return {};
}

LocalCopyStep check_submodules(const fs::path& folder, const OperationCancel& cancel, int depth,
                               std::set<fs::path>& visited) {
  if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
  // A submodule listed again, under itself or deeper than any real tree, was seen already.
  if (depth > submodule_depth_limit || !visited.insert(canonical_or_itself(folder)).second) return {};
  std::error_code error;
  // No regular .gitmodules file means there are no submodules to check, which is a success.
  if (!fs::is_regular_file(fs::status(folder / ".gitmodules", error))) return {};
  // Submodule status needs a repository to ask; a tree without .git has only the list in
  // .gitmodules to go by.
  if (!exists_following_links(folder / ".git")) return check_listed_submodules(folder, cancel, depth, visited);
  return check_initialised_submodules(folder, cancel);
}

// Runs git in the destination; the failure is `code` with `path` and the cause.
std::expected<support::ProcessOutput, git::LocalCopyError> destination_git(const fs::path& destination,
                                                                           std::vector<std::string> arguments,
                                                                           const fs::path& error_path) {
  auto output = run_copy_git(std::move(arguments), destination);
  // Only a failure to run git becomes an error here. An unsuccessful exit is returned as output,
  // and the caller decides what it means.
  if (!output) {
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::invalid_destination, error_path, output.error().message));
  }
  return std::move(*output);
}

git::LocalCopyError external_worktree(const fs::path& destination) {
  return local_copy_error(LocalCopyErrorCode::external_worktree, destination);
}

// The top-level names of the open folder (lossy text, ".git" left out), and whether ".git" is one.
std::expected<std::pair<std::vector<std::string>, bool>, int> top_level_names(const fs::path& destination,
                                                                              bool skip_unreadable) {
  FileDescriptor folder(copy_fs::open_at(AT_FDCWD, destination.c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.is_open()) return std::unexpected(errno);
  auto listing = copy_fs::list(folder.get());
  if (!listing) return std::unexpected(errno);
  std::vector<std::string> names;
  bool has_git = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      // With skip_unreadable a read error ends the list early and the names found so far are
      // returned; failing to open the folder is still an error. The snapshot is taken without this
      // leniency, the later check with it.
      if (errno != 0 && !skip_unreadable) return std::unexpected(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (!is_listed_name(name)) continue;
    if (is_git_name(name)) {
      // Only the exact spelling sets the flag; another one, such as .Git, is merely left out of
      // the names.
      has_git = has_git || name == ".git";
      continue;
    }
    // Lossy text is enough because both sides of the later comparison are decoded the same way.
    names.push_back(support::decode_utf8_lossy(name));
  }
  return std::pair{std::move(names), has_git};
}

// Looks the entry up below the open destination without following a final link, as when it was
// stamped; one that has vanished does not match. Inode and device tell apart a replacement of
// equal size and time. A folder's modification time changes when an entry is added or removed, so
// a new file in a copied subfolder shows up through the folder's stamp.
bool stamp_matches(const EntryStamp& stamp, int destination) {
  struct stat status{};
  if (copy_fs::status_at(destination, stamp.relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return (status.st_mode & S_IFMT) == stamp.type && status.st_size == stamp.size &&
         status.st_mtim.tv_sec == stamp.modified.tv_sec && status.st_mtim.tv_nsec == stamp.modified.tv_nsec &&
         status.st_ino == stamp.inode && status.st_dev == stamp.device;
}

}  // namespace

LocalCopyStep preflight_working_tree(const fs::path& folder, const OperationCancel& cancel) {
  if (is_cancelled(cancel)) return std::unexpected(cancelled_error());
  // Opened without O_NOFOLLOW: the top folder may be given as a link, while links below it are not
  // followed.
  FileDescriptor top(copy_fs::open_at(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (!top.is_open()) return std::unexpected(filesystem_error(folder, errno));
  return scan_open_folder(top.get(), folder, cancel);
}

LocalCopyStep validate_local_submodules(const fs::path& folder, const OperationCancel& cancel) {
  // Starts empty for each call, so a folder is passed over only if this same check has been there
  // already.
  std::set<fs::path> visited;
  return check_submodules(folder, cancel, 0, visited);
}

std::expected<bool, git::LocalCopyError> validate_destination_repository(const fs::path& destination) {
  if (!exists_following_links(destination)) return false;
  const fs::path git_entry = destination / ".git";
  // Must come before any git command: git searches the parent folders too, and could answer for a
  // repository around a destination that has none of its own.
  if (!exists_not_following(git_entry)) return false;

  // Asks git whether it can use the .git at all; if not, its error text is reported against that
  // entry.
  auto git_dir = destination_git(destination, {"rev-parse", "--git-dir"}, git_entry);
  if (!git_dir) return std::unexpected(std::move(git_dir.error()));
  if (!git_dir->succeeded()) {
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::invalid_destination, git_entry, trimmed_standard_error(*git_dir)));
  }
  // Asked before --show-toplevel, which fails in a bare repository and would turn this case into
  // an invalid destination.
  auto bare = destination_git(destination, {"rev-parse", "--is-bare-repository"}, destination);
  if (!bare) return std::unexpected(std::move(bare.error()));
  if (bare->succeeded() && git::trim(bare->stdout_text()) == "true") {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::bare_repository, destination));
  }
  auto top = destination_git(destination, {"rev-parse", "--show-toplevel"}, destination);
  if (!top) return std::unexpected(std::move(top.error()));
  if (!top->succeeded()) {
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::invalid_destination, destination, trimmed_standard_error(*top)));
  }
  const fs::path canonical_destination = canonical_or_itself(destination);
  // Both sides are resolved, so a destination reached through a link still equals the path git
  // prints. A top level elsewhere, such as a parent folder's repository, is refused.
  if (canonical_or_itself(fs::path(git::trim(top->stdout_text()))) != canonical_destination) {
    return std::unexpected(external_worktree(destination));
  }
  auto worktree = run_copy_git({"config", "core.worktree"}, destination);
  // git config exits unsuccessfully when the key is not set, the usual case; the top-level check
  // above then stands alone.
  if (!worktree || !worktree->succeeded()) return true;
  const std::string_view value = git::trim(worktree->stdout_text());
  if (value.empty()) return true;
  fs::path configured(value);
  if (configured.is_relative()) configured = destination / configured;
  if (canonical_or_itself(configured) != canonical_destination) return std::unexpected(external_worktree(destination));
  return true;
}

std::expected<std::optional<DestinationIdentity>, git::LocalCopyError> record_destination_identity(
    const fs::path& destination) {
  // An absent destination is a valid result, not an error: the empty optional later demands that
  // it still be absent.
  if (!exists_following_links(destination)) return std::nullopt;
  // A partial list must fail here, because a name missing from the snapshot would later look like
  // one that was added.
  auto names = top_level_names(destination, false);
  if (!names) return std::unexpected(filesystem_error(destination, names.error()));
  auto canonical = canonical_destination_path(destination.native());
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // `copied` stays empty; copy_working_tree_inner appends to it when the destination's entries are
  // copied.
  return DestinationIdentity{
      .canonical_path = std::move(*canonical), .names = std::move(names->first), .has_git = names->second};
}

// Goes from the cheap comparisons to the dear one: existence, canonical path, top-level names, and
// last a status call per stamped entry. Differences are reported as a changed destination, while a
// failure to look keeps its own error.
LocalCopyStep check_destination_unchanged(const fs::path& destination,
                                          const std::optional<DestinationIdentity>& snapshot) {
  const auto changed = [&] {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::destination_changed, destination));
  };
  const bool exists = exists_following_links(destination);
  // Without a snapshot the destination did not exist, so the only acceptable state is that it
  // still does not.
  if (!snapshot) {
    if (exists) return changed();
    return {};
  }
  if (!exists) return changed();
  auto canonical = canonical_destination_path(destination.native());
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // Catches a destination of the same spelling that now leads elsewhere, for instance through a
  // link on the way that was redirected.
  if (*canonical != snapshot->canonical_path) return changed();
  auto names = top_level_names(destination, true);
  if (!names) return std::unexpected(filesystem_error(destination, names.error()));
  if (names->second != snapshot->has_git) return changed();
  // Sets, because readdir promises no order: b, a and a, b must compare equal.
  const std::set<std::string> now(names->first.begin(), names->first.end());
  const std::set<std::string> then(snapshot->names.begin(), snapshot->names.end());
  if (now != then) return changed();
  // Nothing was stamped, because the copy took no entries from the destination, so the path and
  // the names decide alone.
  if (snapshot->copied.empty()) return {};
  FileDescriptor folder(copy_fs::open_at(AT_FDCWD, destination.c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.is_open()) return std::unexpected(filesystem_error(destination, errno));
  for (const EntryStamp& stamp : snapshot->copied) {
    // One mismatch is enough to refuse the destination; the remaining stamps are not looked at.
    if (!stamp_matches(stamp, folder.get())) return changed();
  }
  return {};
}

std::expected<FilesOnlyPreparation, git::LocalCopyError> prepare_files_only_copy(const fs::path& destination,
                                                                                 const std::optional<fs::path>& source,
                                                                                 const OperationCancel& cancel) {
  // Without a source only the destination is checked.
  if (source) {
    if (auto scanned = preflight_working_tree(*source, cancel); !scanned) return std::unexpected(scanned.error());
    if (auto checked = validate_local_submodules(*source, cancel); !checked) return std::unexpected(checked.error());
  }
  auto repository = validate_destination_repository(destination);
  // This tests for an error, not for the answer: a destination without a repository holds false
  // and passes. The answer itself is read with *repository below.
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (exists_following_links(destination)) {
    if (auto scanned = preflight_working_tree(destination, cancel); !scanned) return std::unexpected(scanned.error());
  }
  // Taken last, so that a change made while the checks ran is part of the snapshot and is not
  // reported later as a difference.
  auto snapshot = record_destination_identity(destination);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return FilesOnlyPreparation{.destination_is_repository = *repository, .snapshot = std::move(*snapshot)};
}

}  // namespace pelmor::git::local_copy
