/*
 * Walks a backup folder depth first and stops at the first entry that is too new or has an
 * unexpected name at the top. The caller takes a moment from backup_check_time and later passes it
 * to first_backup_arrival, which opens the folder and hands its descriptor to ArrivalSearch.
 * Deeper levels are reached from the open parent folder, so symbolic links are judged themselves
 * and not followed.
 */
#include "git/local_copy/backup_arrivals.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "git/local_copy/copy_support.h"
#include "support/file_descriptor.h"
#include "support/folder_below.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::local_copy {

namespace {

// Equal times count as arrived, because a change within the same clock tick as the check carries
// the same stamp: checked at 100 s 4000000 ns, a stamp of 100 s 4000000 ns is reported, one of
// 3999999 ns is not.
bool not_before(const timespec& time, const timespec& since) {
  return time.tv_sec != since.tv_sec ? time.tv_sec > since.tv_sec : time.tv_nsec >= since.tv_nsec;
}

class ArrivalSearch {
 public:
  explicit ArrivalSearch(timespec checked_at) : checked_at_(checked_at) {}

  // The first arrival below the open folder `folder`, whose path below the backup is `relative`.
  std::optional<std::string> below(int folder, const std::string& relative, bool top,
                                   const std::optional<std::vector<std::string>>& names) {
    const support::DirectoryListing listing = support::list_open_folder(folder);
    if (!listing) return std::nullopt;
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = relative.empty() ? name : relative + "/" + name;
      // The names checked leave out ".git" in any case, as the destination's own metadata.
      if (top && names && !is_git_name(name) &&
          std::ranges::find(*names, support::decode_utf8_lossy(name)) == names->end()) {
        return path;
      }
      struct stat status{};
      if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool is_folder = S_ISDIR(status.st_mode);
      // Moving an entry into the backup renews its ctime, so a top-level file is judged by mtime
      // and a top-level folder only through what it holds. Below that the move touched nothing,
      // and ctime also shows changes of mode or a reset mtime.
      if (top ? !is_folder && not_before(status.st_mtim, checked_at_) : not_before(status.st_ctim, checked_at_)) {
        return path;
      }
      if (!is_folder) continue;
      const support::FileDescriptor inner(
          ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner.is_open()) continue;
      if (auto found = below(inner.get(), path, false, std::nullopt)) return found;
    }
    return std::nullopt;
  }

 private:
  timespec checked_at_;
};

}  // namespace

// A precise clock would run ahead of the file stamps: a check at 100.006 s and a save at 100.007 s
// could leave a stamp of 100.004 s, which would look older than the check.
timespec backup_check_time() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

std::optional<std::string> first_backup_arrival(const std::filesystem::path& backup, timespec checked_at,
                                                const std::optional<std::vector<std::string>>& checked_names) {
  const support::FileDescriptor folder(::open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.is_open()) return std::nullopt;
  return ArrivalSearch(checked_at).below(folder.get(), "", true, checked_names);
}

}  // namespace pelmor::git::local_copy
