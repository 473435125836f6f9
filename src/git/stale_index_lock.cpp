/*
 * Decides whether an index lock was left behind by comparing git's own answer for its location
 * with what /proc shows of running processes. The finder asks git for the paths, checks that the
 * lock is a regular file, then scans the processes; the remover runs the finder again and unlinks
 * what it returns. Nothing is kept between calls, so an earlier answer is not relied on when the
 * file is deleted.
 */
#include "stale_index_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "git_runner.h"
#include "operation_result.h"
#include "text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

struct LockPlace {
  fs::path lock;
  fs::path git_directory;
};

std::expected<LockPlace, GitError> lock_place(const fs::path& repository) {
  // rev-parse answers in the order of its arguments, so the first line is the lock and the second
  // the Git directory; swapping the arguments would swap the two fields.
  auto paths =
      run_git({.kind = GitRunKind::read,
               .arguments = {"rev-parse", "--path-format=absolute", "--git-path", "index.lock", "--absolute-git-dir"},
               .working_directory = repository});
  if (!paths) return std::unexpected(std::move(paths.error()));
  const std::string_view text = trim(*paths);
  const std::size_t feed = text.find('\n');
  if (feed == std::string_view::npos) return std::unexpected(io_error("git named no index lock"));
  return LockPlace{.lock = fs::path(std::string(trim(text.substr(0, feed)))),
                   .git_directory = fs::path(std::string(trim(text.substr(feed + 1))))};
}

// Compares text, with a "/" required after the prefix: for the folder "/w/repo", "/w/repo/src"
// matches and "/w/repo2" does not. An empty folder matches nothing, although every text starts
// with it.
bool at_or_below(const fs::path& path, const fs::path& folder) {
  const std::string_view text = path.native();
  const std::string_view top = folder.native();
  return !top.empty() && text.starts_with(top) && (text.size() == top.size() || text[top.size()] == '/');
}

fs::path link_target(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  return error ? fs::path() : target;
}

bool is_git_program(const fs::path& process) {
  const std::string name = link_target(process / "exe").filename().native();
  return name == "git" || name.starts_with("git-");
}

bool has_open(const fs::path& process, const fs::path& file) {
  std::error_code error;
  for (fs::directory_iterator entry(process / "fd", error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    if (link_target(entry->path()) == file) return true;
  }
  return false;
}

// Whether a process of this user holds the lock or may be about to finish with it.
bool held(const LockPlace& place, const fs::path& work_tree) {
  const uid_t user = ::geteuid();
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().native();
    // Process folders have names made of digits; /proc also holds entries such as "self" and
    // "meminfo".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat owner{};
    // A process that ended since the folder was listed fails the stat and is passed over.
    if (::stat(entry->path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
    // Asked of every program of this user, ahead of the name check: whoever has the lock open
    // holds it. The working folder counts for git programs alone, or a shell left open in the work
    // tree would keep the lock held.
    if (has_open(entry->path(), place.lock)) return true;
    if (!is_git_program(entry->path())) continue;
    const fs::path folder = link_target(entry->path() / "cwd");
    if (at_or_below(folder, work_tree) || at_or_below(folder, place.git_directory)) return true;
  }
  return false;
}

}  // namespace

std::expected<std::optional<fs::path>, GitError> find_stale_index_lock(const fs::path& repository) {
  auto place = lock_place(repository);
  if (!place) return std::unexpected(std::move(place.error()));
  struct stat status{};
  // lstat does not follow links, so a symbolic link in the lock's place is not a regular file and
  // is never offered for removal.
  if (::lstat(place->lock.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::error_code error;
  // The "cwd" links of /proc give resolved paths, so the work tree needs its links resolved too
  // before the prefixes can match; if that fails, the path as given is used.
  const fs::path work_tree = fs::canonical(repository, error);
  if (held(*place, error ? repository : work_tree)) return std::nullopt;
  return place->lock;
}

std::expected<void, GitError> remove_stale_index_lock(const fs::path& repository) {
  auto stale = find_stale_index_lock(repository);
  if (!stale) return std::unexpected(std::move(stale.error()));
  if (!*stale) return std::unexpected(invalid_input("The index lock is gone or a running process holds it"));
  // ENOENT means the lock went away after the check, which is the wanted outcome and counts as
  // success.
  if (::unlink((*stale)->c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(io_error(fmt::format("cannot remove {}: {}", path_to_string(**stale),
                                                std::error_code(errno, std::generic_category()).message())));
  }
  return {};
}

}  // namespace pelmor::git
