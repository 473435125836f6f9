#include "discard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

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

// Whether the open folder is one git itself would open as a repository, as a bare one or a
// mirror is: a HEAD beside the folders objects and refs.
bool is_repository_folder(int folder) {
  struct stat metadata{};
  if (::fstatat(folder, "HEAD", &metadata, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(metadata.st_mode) || S_ISLNK(metadata.st_mode))) {
    return false;
  }
  return ::fstatat(folder, "objects", &metadata, 0) == 0 && S_ISDIR(metadata.st_mode) &&
         ::fstatat(folder, "refs", &metadata, 0) == 0 && S_ISDIR(metadata.st_mode);
}

// Deletes an untracked entry the way `git clean -d` does: ignored names stay, and so does every
// folder that still holds one. Another repository inside (a ".git" folder or file at any depth,
// as a nested repository or a linked worktree has, or a bare repository's own folder) refuses the
// whole deletion: its commits may exist nowhere else.
class UntrackedRemoval {
 public:
  UntrackedRemoval(std::string_view requested, std::unordered_set<std::string> ignored)
      : requested_(requested), ignored_(std::move(ignored)) {}

  // Looks the entry `relative` over without deleting anything, then deletes it.
  std::expected<void, GitError> run(const fs::path& repository, std::string_view relative) {
    const support::FileDescriptor top(::open(repository.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.is_open()) return std::unexpected(system_error());
    const std::size_t slash = relative.rfind('/');
    const std::string_view parent_path =
        slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
    const support::FileDescriptor parent = support::open_folder_below(top.get(), parent_path);
    if (!parent.is_open()) return std::unexpected(system_error());
    const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    for (const bool remove : {false, true}) {
      remove_ = remove;
      if (auto visited = visit(parent.get(), name.c_str(), std::string(relative)); !visited) {
        return std::unexpected(std::move(visited.error()));
      }
    }
    return {};
  }

 private:
  // Deletes (or only looks at) `name` in the open folder `parent`, whose path in the work tree is
  // `relative`; whether something below it is kept. No symbolic link is followed.
  std::expected<bool, GitError> visit(int parent, const char* name, const std::string& relative) {
    struct stat metadata{};
    if (::fstatat(parent, name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(system_error());
    if (!S_ISDIR(metadata.st_mode)) {
      if (ignored_.contains(relative)) return true;
      if (remove_ && ::unlinkat(parent, name, 0) != 0) return std::unexpected(system_error());
      return false;
    }
    if (ignored_.contains(relative + "/")) return true;
    const support::FileDescriptor folder = support::open_folder_below(parent, name);
    if (!folder.is_open()) return std::unexpected(system_error());
    if (is_repository_folder(folder.get())) return std::unexpected(holds_repository(relative));
    bool kept = false;
    {
      const support::DirectoryListing listing = support::list_open_folder(folder.get());
      if (!listing) return std::unexpected(system_error());
      errno = 0;
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (child == ".git") return std::unexpected(holds_repository(relative));
        auto below = visit(folder.get(), entry->d_name, relative + "/" + std::string(child));
        if (!below) return below;
        kept = kept || *below;
        errno = 0;
      }
      if (errno != 0) return std::unexpected(system_error());
    }
    if (!kept && remove_ && ::unlinkat(parent, name, AT_REMOVEDIR) != 0) return std::unexpected(system_error());
    return kept;
  }

  GitError holds_repository(const std::string& repository) const {
    return invalid_input(fmt::format("Cannot discard {}: it holds the Git repository {}, whose commits would be lost",
                                     requested_, repository));
  }

  std::string_view requested_;
  std::unordered_set<std::string> ignored_;
  bool remove_ = false;
};

// What git ignores below the untracked `entry`: files by their paths, folders with a "/" after.
std::expected<std::unordered_set<std::string>, GitError> ignored_below(const fs::path& repository,
                                                                       std::string_view entry) {
  auto listed = run_git({.kind = GitRunKind::read,
                         .arguments = literal_path_run(
                             {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"}, entry),
                         .working_directory = repository,
                         .optional_locks = false,
                         .output = GitOutputForm::bytes});
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::unordered_set<std::string> ignored;
  for (std::string_view path : nul_records(*listed)) ignored.emplace(path);
  return ignored;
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
      run_git({.kind = GitRunKind::read,
               .arguments = literal_path_run({"status", "--porcelain=v1", "-z", "--untracked-files=normal"}, path),
               .working_directory = *repository,
               .optional_locks = false,
               // The names as git wrote them, to be compared with the path's own bytes: a name that
               // is not UTF-8 would otherwise read as another.
               .output = GitOutputForm::bytes});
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
    auto ignored = ignored_below(*repository, entry_path);
    if (!ignored) return std::unexpected(std::move(ignored.error()));
    if (auto removed = UntrackedRemoval(path, std::move(*ignored)).run(*repository, entry_path); !removed) {
      return std::unexpected(std::move(removed.error()));
    }
  } else if (auto restored = run_git({.kind = GitRunKind::requested,
                                      .arguments = literal_path_run({"checkout"}, path),
                                      .working_directory = *repository});
             !restored) {
    return std::unexpected(std::move(restored.error()));
  }
  return operation_result("Discarded changes in " + path, "", *repository);
}

}  // namespace pelmor::git
