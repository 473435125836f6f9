/*
 * Settles which file is meant, picks a mode, fills a temporary file in that file's folder and
 * renames it into place; contents given as a string take the same route as streamed ones, through
 * a writer that calls the sink once. The data is flushed before the rename and the folder after
 * it, and surviving a crash depends on that order. Cleanup finds the folder and the temporary name
 * with the same helpers as the replacement, so the two agree only when given the same path and
 * options.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"
#include "folder_below.h"
#include "temporary_files.h"

namespace pelmor::support {

namespace {

namespace fs = std::filesystem;

// Symbolic link chains longer than this are treated as loops, as the kernel does.
constexpr int max_link_hops = 40;

std::string failure(const fs::path& path, std::string_view step, const std::error_code& error) {
  return fmt::format("cannot replace {}: {}: {}", path.string(), step, error.message());
}

std::string failure(const fs::path& path, std::string_view step, int error) {
  return failure(path, step, std::error_code(error, std::generic_category()));
}

// Follows symbolic links in the last component: renaming over a link would replace the link.
std::expected<fs::path, std::string> resolve_links(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat status{};
    if (::lstat(current.c_str(), &status) != 0) {
      // A missing file ends the search with success: it is about to be created, and a dangling
      // link gets its target created.
      if (errno == ENOENT) return current;
      return std::unexpected(failure(path, "cannot read it", errno));
    }
    if (!S_ISLNK(status.st_mode)) return current;
    std::error_code error;
    const fs::path target = fs::read_symlink(current, error);
    if (error) return std::unexpected(failure(path, "cannot read the link", error.value()));
    // A relative target counts from the link's own folder: /a/b pointing at ../c gives /a/../c,
    // left unnormalised so that the system resolves the dots.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::unexpected(failure(path, "cannot follow the link", ELOOP));
}

// The path itself when links are not followed; a link there is then refused.
std::expected<fs::path, std::string> target_of(const fs::path& path, bool follow_links) {
  if (follow_links) return resolve_links(path);
  struct stat status{};
  // A failed lstat passes here: the file may not exist yet, and other errors surface in the
  // replacement's own look at the target.
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return std::unexpected(failure(path, "a symbolic link is not followed here", ELOOP));
  return path;
}

// The temporary file's name before its six random characters. The name is cut so the suffix
// still fits in a file name.
std::string temporary_name_prefix(const fs::path& target, const AtomicReplaceOptions& options) {
  if (!options.temporary_prefix.empty()) return options.temporary_prefix;
  // Counted in bytes: at most 1 + 200 + 1, and the six random characters make 208, below the usual
  // limit of 255.
  return fmt::format(".{}.", target.filename().string().substr(0, 200));
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// The six characters mkstemp puts after the prefix.
bool is_random_suffix(std::string_view text) {
  return text.size() == 6 && std::ranges::all_of(text, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

}  // namespace

void remove_abandoned_temporaries(const fs::path& path, const AtomicReplaceOptions& options) {
  const auto target = target_of(path, options.follow_links);
  if (!target) return;
  const std::string prefix = temporary_name_prefix(*target, options);
  const FileDescriptor folder(::open(folder_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return;
  const DirectoryListing listing = list_open_folder(folder.get());
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    // For notes.txt the default prefix is ".notes.txt.", so .notes.txt.aB3xY9 qualifies while
    // .notes.txt.old, with three characters left, stays.
    if (!name.starts_with(prefix) || !is_random_suffix(name.substr(prefix.size()))) continue;
    struct stat status{};
    // Looked up in the open folder without following links, so a link is judged as a link and
    // skipped by the next check.
    if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
    ::unlinkat(folder.get(), entry->d_name, 0);
  }
}

std::expected<void, std::string> replace_file_atomically(const fs::path& path, std::string_view contents,
                                                         const AtomicReplaceOptions& options) {
  return replace_file_atomically(path, [contents](const AtomicContentSink& sink) { return sink(contents); }, options);
}

std::expected<void, std::string> replace_file_atomically(const fs::path& path, const AtomicContentWriter& writer,
                                                         const AtomicReplaceOptions& options) {
  const auto target = target_of(path, options.follow_links);
  if (!target) return std::unexpected(target.error());

  mode_t mode = 0600;
  struct stat status{};
  // With links refused, lstat looks again: a link put there since the first check is not a regular
  // file and fails below.
  if ((options.follow_links ? ::stat(target->c_str(), &status) : ::lstat(target->c_str(), &status)) == 0) {
    if (!S_ISREG(status.st_mode)) return std::unexpected(failure(path, "not a regular file", EINVAL));
    // Drops the file type and keeps the permission and special bits: 0100644 becomes 0644.
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(failure(path, "cannot read it", errno));
  }
  if (options.mode) mode = *options.mode;

  // The temporary file goes in the target's own folder because a rename cannot cross file systems.
  const fs::path folder = folder_of(*target);
  auto temporary = TemporaryFile::create(folder, temporary_name_prefix(*target, options));
  if (!temporary) return std::unexpected(failure(path, "cannot create a temporary file", temporary.error()));
  // The mode is set on the open file, so it comes out exactly.
  if (auto done = temporary->set_mode(mode); !done)
    return std::unexpected(failure(path, "cannot set the mode", done.error()));
  // Borrows the temporary file by reference, so a writer must not keep the sink beyond its call.
  const AtomicContentSink sink = [&](std::string_view bytes) -> std::expected<void, std::string> {
    if (auto done = temporary->write(bytes); !done) return std::unexpected(failure(path, "cannot write", done.error()));
    return {};
  };
  // The text passes through unchanged, since an error from the sink already names the file.
  if (auto written = writer(sink); !written) return std::unexpected(std::move(written.error()));
  // The contents must reach the disk before the name does, or a crash after the rename could leave
  // a truncated file.
  if (auto done = temporary->flush(); !done) return std::unexpected(failure(path, "cannot flush", done.error()));
  if (auto done = temporary->close(); !done) return std::unexpected(failure(path, "cannot write", done.error()));

  if (options.before_rename) {
    if (auto hooked = options.before_rename(temporary->path()); !hooked) {
      return std::unexpected(fmt::format("cannot replace {}: {}", path.string(), hooked.error()));
    }
  }
  if (!options.follow_links && !temporary->still_in_place()) {
    return std::unexpected(failure(path, "the temporary file was replaced", EEXIST));
  }
  if (auto renamed = temporary->rename_to(*target); !renamed) {
    return std::unexpected(failure(path, "cannot rename the temporary file", renamed.error()));
  }

  // The rename itself is only durable once the folder's entry is on disk.
  FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // By now the new contents are in place; the text says so, as this failure differs from the
  // earlier ones.
  if (folder_fd.get() < 0 || ::fsync(folder_fd.get()) != 0) {
    return std::unexpected(failure(path, "replaced, but cannot flush the folder", errno));
  }
  return {};
}

}  // namespace pelmor::support
