#include "work_tree_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "index_folders.h"
#include "library_handles.h"
#include "repository.h"
#include "support/bounded_file.h"
#include "support/file_descriptor.h"
#include "support/folder_below.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;
using support::FileDescriptor;

namespace {

constexpr std::uint32_t type_mask = 0170000;
constexpr std::uint32_t regular_type = 0100000;
constexpr std::uint32_t link_type = 0120000;
constexpr std::uint32_t gitlink_type = 0160000;

bool is_missing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

struct DiskName {
  std::string name;
  unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};

// The names in the open folder `fd`, sorted by their bytes, "." , ".." and ".git" left out.
std::optional<std::vector<DiskName>> list_folder(int fd) {
  const support::DirectoryListing directory = support::list_open_folder(fd);
  if (!directory) return std::nullopt;
  std::vector<DiskName> names;
  errno = 0;
  while (const dirent* found = ::readdir(directory.get())) {
    const std::string_view name = found->d_name;
    if (name != "." && name != ".." && name != ".git") names.push_back({std::string(name), found->d_type});
  }
  if (errno != 0) return std::nullopt;
  std::ranges::sort(names, std::ranges::less{}, &DiskName::name);
  return names;
}

// The type of `name` in the open folder `fd`, from its listing when it gives one.
unsigned char type_of(int fd, const DiskName& name) {
  if (name.type != DT_UNKNOWN) return name.type;
  struct stat status{};
  if (::fstatat(fd, name.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  return static_cast<unsigned char>(IFTODT(status.st_mode));
}

// Whether `name` in the open folder `fd` is a folder.
bool names_folder(int fd, const DiskName& name) { return type_of(fd, name) == DT_DIR; }

// Git tracks files, links and folders only: a FIFO, a socket or a device is never untracked.
bool names_trackable(int fd, const DiskName& name) {
  const unsigned char type = type_of(fd, name);
  return type == DT_REG || type == DT_LNK || type == DT_DIR;
}

bool same_time(std::uint32_t seconds, std::uint32_t nanoseconds, const struct timespec& time) {
  return seconds == static_cast<std::uint32_t>(time.tv_sec) && nanoseconds == static_cast<std::uint32_t>(time.tv_nsec);
}

bool not_older(const struct timespec& time, const struct timespec& than) {
  return time.tv_sec > than.tv_sec || (time.tv_sec == than.tv_sec && time.tv_nsec >= than.tv_nsec);
}

// What one folder's scan found.
struct FolderFinds {
  std::vector<std::pair<const IndexEntry*, const char*>> changes;
  std::vector<const IndexEntry*> left_to_git;  // files a filter driver would clean
  std::vector<DiskName> untracked;             // untracked names, folders among them
  bool ignore_file = false;                    // the folder holds a .gitignore
};

class Scanner {
 public:
  Scanner(const IndexFile& index, const WorkTreeScanSettings& settings, int top)
      : index_(index), settings_(settings), top_(top) {}

  // The repository handle of this scanner's thread, opened on first need.
  std::expected<git_repository*, LibraryError> repository() {
    if (repository_) return repository_.get();
    git_repository* opened = nullptr;
    const int code = git_repository_open_ext(&opened, settings_.base.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (code < 0) return std::unexpected(last_library_error(code));
    repository_.reset(opened);
    return opened;
  }

  std::expected<void, LibraryError> scan(const IndexFolder& folder, FolderFinds& finds) {
    const FileDescriptor fd = support::open_folder_below(top_, folder.path);
    std::optional<std::vector<DiskName>> names;
    if (fd.is_open()) {
      names = list_folder(fd.get());
      if (!names) return std::unexpected(LibraryError{.message = "cannot list " + std::string(folder.path)});
    } else if (!is_missing(errno)) {
      return std::unexpected(LibraryError{.message = "cannot open " + std::string(folder.path)});
    } else {
      names.emplace();
    }
    const std::size_t prefix = folder.path.empty() ? 0 : folder.path.size() + 1;
    const auto& entries = folder.entries;
    std::size_t next_entry = 0;
    std::size_t next_name = 0;
    while (next_entry < entries.size() || next_name < names->size()) {
      const std::string_view entry_name = next_entry < entries.size() ? entries[next_entry]->path.substr(prefix) : "";
      const int order = next_entry == entries.size() ? 1
                        : next_name == names->size() ? -1
                                                     : entry_name.compare((*names)[next_name].name);
      // The stages of one unmerged path are adjacent entries of one name.
      std::size_t group_end = next_entry;
      if (order <= 0) {
        while (group_end < entries.size() && entries[group_end]->path.substr(prefix) == entry_name) ++group_end;
      }
      const bool unmerged = order <= 0 && (group_end - next_entry > 1 || entries[next_entry]->stage() != 0);
      if (order < 0) {
        if (!unmerged) missing(*entries[next_entry], finds);
      } else if (order > 0) {
        unlisted(folder, fd.get(), (*names)[next_name], finds);
      } else if (!unmerged) {
        if (auto done = present(fd.get(), *entries[next_entry], (*names)[next_name], finds); !done) {
          return done;
        }
      }
      if (order >= 0 && (*names)[next_name].name == ".gitignore") finds.ignore_file = true;
      if (order <= 0) next_entry = group_end;
      if (order >= 0) ++next_name;
    }
    return {};
  }

 private:
  static bool unchanged_by_choice(const IndexEntry& entry) { return entry.skip_worktree() || entry.assume_valid(); }

  void missing(const IndexEntry& entry, FolderFinds& finds) {
    if (!unchanged_by_choice(entry)) finds.changes.emplace_back(&entry, "deleted");
  }

  void unlisted(const IndexFolder& folder, int fd, const DiskName& name, FolderFinds& finds) {
    if (!names_trackable(fd, name)) return;
    const bool folder_here = names_folder(fd, name);
    // A folder the index holds is a scan of its own.
    if (folder_here && std::ranges::binary_search(folder.subfolders, std::string_view(name.name))) return;
    const auto type = static_cast<unsigned char>(folder_here ? DT_DIR : DT_REG);
    if (settings_.untracked) finds.untracked.push_back({name.name, type});
  }

  std::expected<void, LibraryError> present(int fd, const IndexEntry& entry, const DiskName& name, FolderFinds& finds) {
    if (unchanged_by_choice(entry)) return {};
    if (entry.intent_to_add()) {
      finds.changes.emplace_back(&entry, "added");
      return {};
    }
    const std::uint32_t mode = entry.mode();
    if ((mode & type_mask) == gitlink_type) {
      // A submodule still checked out is examined by the caller.
      if (!names_folder(fd, name)) finds.changes.emplace_back(&entry, "modified");
      return {};
    }
    struct stat status{};
    if (::fstatat(fd, name.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!is_missing(errno)) return std::unexpected(LibraryError{.message = "cannot read " + std::string(entry.path)});
      finds.changes.emplace_back(&entry, "deleted");
      return {};
    }
    if (S_ISDIR(status.st_mode)) {
      // git lists no untracked folder by a name the index holds: the files inside it show only
      // where every untracked file is listed, which this scan leaves to git.
      finds.changes.emplace_back(&entry, "deleted");
      return {};
    }
    const std::uint32_t work_type = S_ISREG(status.st_mode) ? regular_type : S_ISLNK(status.st_mode) ? link_type : 0;
    if (work_type != (mode & type_mask)) {
      // A link in place of a file or the other way round is a type change, as git's status says.
      finds.changes.emplace_back(&entry, work_type == 0 ? "modified" : "typechange");
      return {};
    }
    if (work_type == regular_type && settings_.file_mode && ((mode & 0100) != 0) != ((status.st_mode & S_IXUSR) != 0)) {
      finds.changes.emplace_back(&entry, "modified");
      return {};
    }
    const IndexStat recorded = entry.stat();
    if (static_cast<std::uint32_t>(status.st_size) != recorded.size) {
      // A recorded size of 0 may be git's mark of an entry it could not trust, so only the content tells.
      if (recorded.size != 0) {
        finds.changes.emplace_back(&entry, "modified");
        return {};
      }
    } else if (same_time(recorded.mtime_seconds, recorded.mtime_nanoseconds, status.st_mtim) &&
               (!settings_.trust_ctime ||
                same_time(recorded.ctime_seconds, recorded.ctime_nanoseconds, status.st_ctim)) &&
               recorded.inode == static_cast<std::uint32_t>(status.st_ino) && recorded.uid == status.st_uid &&
               recorded.gid == status.st_gid && !not_older(status.st_mtim, index_.written)) {
      return {};
    }
    if (work_type == regular_type) {
      auto driven = has_filter_driver(entry);
      if (!driven) return std::unexpected(std::move(driven.error()));
      if (*driven) {
        finds.left_to_git.push_back(&entry);
        return {};
      }
    }
    auto differs = content_differs(fd, entry, name.name, work_type);
    if (!differs) return std::unexpected(std::move(differs.error()));
    if (*differs) finds.changes.emplace_back(&entry, "modified");
    return {};
  }

  // Whether the attributes give the file a filter driver: only git runs the one the user
  // configured, or knows that there is none.
  std::expected<bool, LibraryError> has_filter_driver(const IndexEntry& entry) {
    auto handle = repository();
    if (!handle) return std::unexpected(std::move(handle.error()));
    const std::string path(entry.path);
    const char* value = nullptr;
    if (const int code = git_attr_get(&value, *handle, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "filter");
        code < 0) {
      return std::unexpected(last_library_error(code));
    }
    return git_attr_value(value) == GIT_ATTR_VALUE_STRING;
  }

  // Whether the file's content, cleaned by the library's own filters, is another blob than the
  // entry's.
  std::expected<bool, LibraryError> content_differs(int fd, const IndexEntry& entry, const std::string& name,
                                                    std::uint32_t work_type) {
    git_oid id{};
    if (work_type == link_type) {
      std::string target(4096, '\0');
      const ssize_t length = ::readlinkat(fd, name.c_str(), target.data(), target.size());
      if (length < 0) {
        return std::unexpected(LibraryError{.message = "cannot read the link " + std::string(entry.path)});
      }
      if (const int code = git_odb_hash(&id, target.data(), static_cast<std::size_t>(length), GIT_OBJECT_BLOB);
          code < 0) {
        return std::unexpected(last_library_error(code));
      }
      return !git_oid_equal(&id, &entry.id());
    }
    auto handle = repository();
    if (!handle) return std::unexpected(std::move(handle.error()));
    const fs::path file = settings_.base / entry.path;
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): an index entry's path has a NUL after it.
    if (const int code = git_repository_hashfile(&id, *handle, file.c_str(), GIT_OBJECT_BLOB, entry.path.data());
        code < 0) {
      return std::unexpected(last_library_error(code));
    }
    return !git_oid_equal(&id, &entry.id());
  }

  const IndexFile& index_;
  const WorkTreeScanSettings& settings_;
  int top_;
  RepositoryPtr repository_;
};

// Tells untracked paths apart from ignored ones, on the caller's repository handle.
class UntrackedPaths {
 public:
  UntrackedPaths(git_repository& repository, int top) : repository_(repository), top_(top) {}

  // Whether an ignore rule matches `path`; an error counts as not ignored, so nothing is hidden.
  bool ignored(const std::string& path) {
    int ignored = 0;
    return git_ignore_path_is_ignored(&ignored, &repository_, path.c_str()) == 0 && ignored == 1;
  }

  // Whether the untracked folder `path` holds a file that is not ignored, or is a repository of
  // its own; `rules` says whether an ignore rule may apply inside it.
  bool holds_untracked(const std::string& path, bool rules) {
    const FileDescriptor fd = support::open_folder_below(top_, path);
    if (!fd.is_open()) return false;
    struct stat status{};
    if (::fstatat(fd.get(), ".git", &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    const auto names = list_folder(fd.get());
    if (!names) return false;
    rules = rules || std::ranges::any_of(*names, [](const DiskName& name) { return name.name == ".gitignore"; });
    for (const auto& name : *names) {
      const std::string inner = path + "/" + name.name;
      if (!names_trackable(fd.get(), name) || (rules && ignored(inner))) continue;
      if (!names_folder(fd.get(), name) || holds_untracked(inner, rules)) return true;
    }
    return false;
  }

 private:
  git_repository& repository_;
  int top_;
};

// Read through a link, as git reads them; a link to anything but a regular file is still refused.
bool holds_rules(const fs::path& file) {
  const auto text = support::read_bounded_file(file, {.follow_link = true});
  if (!text) return false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') return true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

}  // namespace

bool has_global_ignore_rules(git_repository& repository, git_config& config) {
  if (holds_rules(fs::path(git_repository_commondir(&repository)) / "info" / "exclude")) return true;
  if (config_string(config, "core.excludesFile")) return true;
  const auto folders = library_search_path(GIT_CONFIG_LEVEL_XDG);
  return !folders ||
         std::ranges::any_of(*folders, [](const fs::path& folder) { return holds_rules(folder / "ignore"); });
}

std::expected<WorkTreeScan, LibraryError> scan_work_tree(git_repository& repository, const IndexFile& index,
                                                         const WorkTreeScanSettings& settings) {
  const FileDescriptor top(::open(settings.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.is_open()) return std::unexpected(LibraryError{.message = "cannot open the work tree"});
  const auto listed = index_folders(index);
  if (!listed) return std::unexpected(LibraryError{.message = "the index holds too many folders"});
  const std::deque<IndexFolder>& folders = *listed;
  std::vector<FolderFinds> finds(folders.size());

  // Each thread takes the next folder not yet taken; the first error stops them all.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_lock;
  std::optional<LibraryError> error;
  const auto work = [&] {
    Scanner scanner(index, settings, top.get());
    for (std::size_t position; !failed && (position = next++) < folders.size();) {
      if (auto done = scanner.scan(folders[position], finds[position]); !done) {
        const std::lock_guard lock(error_lock);
        if (!error) error = std::move(done.error());
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    const std::size_t wanted = std::min(settings.threads, folders.size());
    for (std::size_t count = 1; count < wanted; ++count) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads share the folders
      }
    }
    work();
  }
  if (error) return std::unexpected(std::move(*error));

  WorkTreeScan scan;
  for (const auto& found : finds) {
    for (const auto& [entry, word] : found.changes) scan.unstaged.insert_or_assign(std::string(entry->path), word);
    for (const IndexEntry* entry : found.left_to_git) scan.left_to_git.emplace_back(entry->path);
  }
  // Parents come before their children, so each folder inherits whether a rule may apply to it.
  UntrackedPaths untracked(repository, top.get());
  std::vector<bool> rules(folders.size());
  for (std::size_t position = 0; position < folders.size(); ++position) {
    const IndexFolder& folder = folders[position];
    rules[position] = finds[position].ignore_file ||
                      (position == 0 ? settings.global_ignore_rules : static_cast<bool>(rules[folder.parent]));
    for (const auto& name : finds[position].untracked) {
      const std::string path = folder.path.empty() ? name.name : std::string(folder.path) + "/" + name.name;
      if (rules[position] && untracked.ignored(path)) continue;
      if (name.type != DT_DIR) {
        scan.untracked.insert(path);
      } else if (untracked.holds_untracked(path, rules[position])) {
        scan.untracked.insert(path + "/");
      }
    }
  }
  return scan;
}

}  // namespace pelmor::git::inprocess
