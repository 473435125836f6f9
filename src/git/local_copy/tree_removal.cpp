/*
 * Deletes a tree through open folder descriptors, handling each entry relative to its parent
 * rather than by a full path. Removal of a whole path first runs a pass that opens up the modes of
 * nested folders, then a recursive pass that empties each folder before removing it. Both passes
 * read a folder's complete list of names before acting on any of them. Errors travel up as errno
 * values, and the first one ends the pass it occurs in, so a failed removal can leave part of the
 * tree behind.
 */
#include "git/local_copy/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "git/local_copy/copy_support.h"
#include "git/local_copy/file_system.h"
#include "support/file_descriptor.h"

namespace pelmor::git::local_copy {

namespace {

using support::FileDescriptor;

constexpr mode_t owner_write_search = S_IWUSR | S_IXUSR;

// O_NOFOLLOW and O_DIRECTORY make the open fail if the name has become a link or a file since its
// status was read.
FileDescriptor open_folder_at(int parent, const char* name) {
  return FileDescriptor(copy_fs::open_at(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
}

// Adds 0300 to an open folder that lacks it.
void make_writable(int folder) {
  struct stat status{};
  if (copy_fs::status_of(folder, &status) != 0) return;
  if ((status.st_mode & owner_write_search) == owner_write_search) return;
  // The mask drops the file type bits and keeps the permission and special bits: 040555 becomes
  // 0555, then 0755.
  copy_fs::change_mode(folder, (status.st_mode & 07777) | owner_write_search);
}

std::expected<void, int> make_folder_tree_writable(int folder) {
  auto names = listed_names(folder);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    struct stat status{};
    if (copy_fs::status_at(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
    if (!S_ISDIR(status.st_mode)) continue;
    FileDescriptor inner = open_folder_at(folder, name.c_str());
    if (!inner.is_open()) return std::unexpected(errno);
    // This must come before the descent: without search permission on the inner folder, reading
    // the status of its entries fails.
    make_writable(inner.get());
    if (auto done = make_folder_tree_writable(inner.get()); !done) return done;
  }
  return {};
}

// Recurses with remove_entry_at, one folder staying open per level. Entries after the first
// failure are not tried.
std::expected<void, int> remove_folder_content(int folder) {
  auto names = listed_names(folder);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (auto removed = remove_entry_at(folder, name.c_str()); !removed) return removed;
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::string>, int> listed_names(int folder) {
  auto listing = copy_fs::list(folder);
  if (!listing) return std::unexpected(errno);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared before each call,
    // tells them apart after the loop.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    if (is_listed_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  if (errno != 0) return std::unexpected(errno);
  return names;
}

std::expected<void, int> make_tree_writable(const std::filesystem::path& folder) {
  FileDescriptor top(copy_fs::open_at(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (!top.is_open()) return errno == ENOTDIR || errno == ENOENT ? std::expected<void, int>{} : std::unexpected(errno);
  return make_folder_tree_writable(top.get());
}

std::expected<void, int> remove_entry_at(int parent, const char* name) {
  struct stat status{};
  if (copy_fs::status_at(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  if (S_ISDIR(status.st_mode)) {
    FileDescriptor folder = open_folder_at(parent, name);
    if (!folder.is_open()) return std::unexpected(errno);
    // Entries can be removed only from a folder with write and search permission. This also covers
    // the top folder, whose mode make_tree_writable leaves alone.
    make_writable(folder.get());
    if (auto emptied = remove_folder_content(folder.get()); !emptied) return emptied;
    // AT_REMOVEDIR removes only an empty folder, so this has to follow the emptying.
    if (copy_fs::remove_at(parent, name, AT_REMOVEDIR) != 0) return std::unexpected(errno);
    return {};
  }
  if (copy_fs::remove_at(parent, name, 0) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> remove_tree(const std::filesystem::path& path) {
  struct stat status{};
  // The status is that of a link itself, so a link at the path skips the mode pass and is simply
  // unlinked.
  if (copy_fs::status_at(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::expected<void, int>{} : std::unexpected(errno);
  }
  // What stays unwritable fails the removal below, which names it.
  if (S_ISDIR(status.st_mode)) static_cast<void>(make_tree_writable(path));
  // A bare name such as "copy" has an empty parent path, which cannot be opened; "." stands for
  // the current folder.
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  FileDescriptor parent_folder(copy_fs::open_at(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY));
  if (!parent_folder.is_open()) return std::unexpected(errno);
  return remove_entry_at(parent_folder.get(), path.filename().c_str());
}

}  // namespace pelmor::git::local_copy
