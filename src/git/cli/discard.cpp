#include "discard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/porcelain_output.h"
#include "git/submodule_status.h"
#include "git/work_tree_paths.h"
#include "support/file_descriptor.h"
#include "support/folder_below.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

GitError system_error() { return io_error(std::strerror(errno)); }

// Deletes `name` in the open folder `parent`: a folder with everything in it, anything else as
// itself. No symbolic link is followed, so nothing outside the folder can be reached.
std::expected<void, GitError> remove_at(int parent, const char* name) {
  struct stat metadata{};
  if (::fstatat(parent, name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(system_error());
  if (!S_ISDIR(metadata.st_mode)) {
    if (::unlinkat(parent, name, 0) != 0) return std::unexpected(system_error());
    return {};
  }
  const support::FileDescriptor folder = support::open_folder_below(parent, name);
  if (!folder.is_open()) return std::unexpected(system_error());
  {
    const support::DirectoryListing listing = support::list_open_folder(folder.get());
    if (!listing) return std::unexpected(system_error());
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (auto removed = remove_at(folder.get(), entry->d_name); !removed) return removed;
      errno = 0;
    }
    if (errno != 0) return std::unexpected(system_error());
  }
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return std::unexpected(system_error());
  return {};
}

// Deletes `relative` below `repository`, opening each folder on the way without following links.
std::expected<void, GitError> remove_entry(const fs::path& repository, std::string_view relative) {
  const support::FileDescriptor top(::open(repository.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.is_open()) return std::unexpected(system_error());
  const std::size_t slash = relative.rfind('/');
  const std::string_view parent_path = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  const support::FileDescriptor parent = support::open_folder_below(top.get(), parent_path);
  if (!parent.is_open()) return std::unexpected(system_error());
  const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  return remove_at(parent.get(), name.c_str());
}

}  // namespace

std::expected<OperationResult, GitError> discard_file(const FileRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  if (auto single = ensure_single_work_tree_entry(path); !single) return std::unexpected(std::move(single.error()));
  if (auto gitlink = reject_gitlink_file_operation(*repository, path); !gitlink) {
    return std::unexpected(std::move(gitlink.error()));
  }
  auto status =
      run_git({.arguments = literal_path_run({"status", "--porcelain=v1", "-z", "--untracked-files=normal"}, path),
               .working_directory = *repository,
               .optional_locks = false});
  if (!status) return std::unexpected(std::move(status.error()));
  std::string_view entry_path = path;
  if (entry_path.ends_with('/')) entry_path.remove_suffix(1);
  bool untracked = false;
  for (const auto& entry : parse_porcelain_status(*status)) {
    std::string_view listed = entry.path;
    if (listed.ends_with('/')) listed.remove_suffix(1);
    if (entry.index == '?' && entry.work_tree == '?' && listed == entry_path) untracked = true;
  }
  if (untracked) {
    if (auto removed = remove_entry(*repository, entry_path); !removed)
      return std::unexpected(std::move(removed.error()));
  } else if (auto restored =
                 run_git({.arguments = literal_path_run({"checkout"}, path), .working_directory = *repository});
             !restored) {
    return std::unexpected(std::move(restored.error()));
  }
  return operation_result("Discarded changes in " + path, "", *repository);
}

}  // namespace pelmor::git
