/*
 * Finds where a repository keeps its references and settings, then records the metadata of those
 * files as one flat list that compares by equality. locate_ref_storage asks git for the folders;
 * read_ref_storage_stamp takes that answer and makes only file system calls, so one lookup can
 * serve many stamps. The named files are entered in a fixed order, absent ones too, and the
 * reference folders are walked depth first.
 */
#include "ref_storage_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "git/git_runner.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// A null status leaves the defaults, whose size of -1 marks an absent file, so a file that appears
// or vanishes changes the stamp. The seconds are widened to 64 bits before they are multiplied: 5
// s and 7 ns give 5'000'000'007.
RefStorageStamp::Entry entry_of(std::string name, int depth, const struct stat* status) {
  RefStorageStamp::Entry entry{.path = std::move(name), .depth = depth};
  if (status != nullptr) {
    entry.modified_ns = std::int64_t{status->st_mtim.tv_sec} * 1'000'000'000 + status->st_mtim.tv_nsec;
    entry.inode = status->st_ino;
    entry.size = status->st_size;
  }
  return entry;
}

void add_entry(RefStorageStamp& stamp, const fs::path& path) {
  struct stat status{};
  const bool found = ::lstat(path.c_str(), &status) == 0;
  stamp.entries.push_back(entry_of(path.string(), 0, found ? &status : nullptr));
}

// Every folder and file below the open folder `folder`, which this closes, in the order the folder
// lists them: an order that changes only costs a walk read again. Each is looked up from its own
// folder, not by its whole path.
void add_below(RefStorageStamp& stamp, int folder, int depth) {
  // On success the stream owns the descriptor and closedir releases it; only a failed fdopendir
  // leaves it to be closed by hand. Until closedir, `folder` stays usable for the lookups below.
  DIR* listing = ::fdopendir(folder);
  if (listing == nullptr) {
    ::close(folder);
    return;
  }
  while (const dirent* found = ::readdir(listing)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat status{};
    if (::fstatat(folder, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      stamp.entries.push_back(entry_of(std::string(name), depth, nullptr));
      continue;
    }
    // A folder's entry comes before those of its contents, so names and depths together fix the
    // tree's shape: "heads" at depth 1, then "main" at depth 2.
    stamp.entries.push_back(entry_of(std::string(name), depth, &status));
    if (S_ISDIR(status.st_mode)) {
      const int below = ::openat(folder, found->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (below >= 0) add_below(stamp, below, depth + 1);
    }
  }
  ::closedir(listing);
}

void add_tree(RefStorageStamp& stamp, const fs::path& folder) {
  add_entry(stamp, folder);
  const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened >= 0) add_below(stamp, opened, 1);
}

}  // namespace

std::expected<RefStorage, GitError> locate_ref_storage(const fs::path& repository) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"rev-parse", "--absolute-git-dir", "--git-common-dir", "--is-bare-repository"},
                         .working_directory = repository});
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string_view> lines;
  std::string_view rest = *output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    lines.push_back(trim(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // Git answers the three questions one per line in the order asked, and the indexes below depend
  // on that order.
  if (lines.size() < 3) {
    return std::unexpected(GitError{GitError::Io{"git rev-parse named no git folder for " + repository.string()}});
  }
  RefStorage storage{.git_folder = fs::path(lines[0])};
  // Relative to the folder git ran in.
  const fs::path common(lines[1]);
  // For a repository of "/work/app/src" and an answer of "../.git", this gives "/work/app/.git".
  storage.common_folder = (common.is_absolute() ? common : repository / common).lexically_normal();
  if (lines[2] != "true") {
    auto top = run_git(
        {.kind = GitRunKind::read, .arguments = {"rev-parse", "--show-toplevel"}, .working_directory = repository});
    if (top) storage.work_tree = fs::path(std::string(trim(*top)));
  }
  return storage;
}

RefStorageStamp read_ref_storage_stamp(const RefStorage& storage) {
  // Not the git folders themselves: every status that refreshes the index changes them.
  RefStorageStamp stamp;
  add_entry(stamp, storage.git_folder / "HEAD");
  for (const char* name : {"packed-refs", "shallow", "config", "info/grafts"}) {
    add_entry(stamp, storage.common_folder / name);
  }
  add_tree(stamp, storage.common_folder / "refs");
  add_tree(stamp, storage.common_folder / "reftable");
  if (!storage.work_tree.empty()) add_entry(stamp, storage.work_tree / ".mailmap");
  return stamp;
}

}  // namespace pelmor::git
