/*
 * Remembers the state in which the program left a file and later tells whether it is still in that
 * state. The notes are shared by the whole process under one mutex; both functions query the file
 * before locking, so no thread waits for another's disk access.
 */
#include "watcher/own_writes.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>

namespace pelmor::watcher {

namespace {

// The change time is included because a program can set the modification time back, but not this
// one.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long modified_seconds = 0;
  long modified_nanoseconds = 0;
  long changed_seconds = 0;
  long changed_nanoseconds = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

std::optional<Stamp> stamp_of(const std::filesystem::path& file) {
  struct stat status{};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return Stamp{.device = status.st_dev,
               .inode = status.st_ino,
               .size = status.st_size,
               .modified_seconds = status.st_mtim.tv_sec,
               .modified_nanoseconds = status.st_mtim.tv_nsec,
               .changed_seconds = status.st_ctim.tv_sec,
               .changed_nanoseconds = status.st_ctim.tv_nsec};
}

struct Notes {
  std::mutex mutex;
  std::map<std::filesystem::path, Stamp> stamps;  // one a file: a few repositories' indexes
};

Notes& notes() {
  static Notes all;
  return all;
}

}  // namespace

void note_own_write(const std::filesystem::path& file) {
  const std::optional<Stamp> stamp = stamp_of(file);
  Notes& all = notes();
  std::lock_guard lock(all.mutex);
  if (stamp) {
    all.stamps.insert_or_assign(file, *stamp);
  } else {
    // A file that cannot be queried loses its note, so an older stamp cannot match later.
    all.stamps.erase(file);
  }
}

bool is_own_write(const std::filesystem::path& file) {
  const std::optional<Stamp> stamp = stamp_of(file);
  if (!stamp) return false;
  Notes& all = notes();
  std::lock_guard lock(all.mutex);
  // Paths are compared as given: "/r/./x" does not find a note made for "/r/x".
  const auto found = all.stamps.find(file);
  return found != all.stamps.end() && found->second == *stamp;
}

}  // namespace pelmor::watcher
