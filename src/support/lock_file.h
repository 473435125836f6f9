#pragma once
// An exclusive lock on a file kept beside what it guards, held for the life of the value: the one
// way this program keeps threads and running instances out of each other's read-modify-write.
// The lock is a flock, which belongs to the open file, so two threads of one process exclude each
// other too (an fcntl lock would not). The lock file is made when missing and never truncated or
// removed: removing it could let two holders in at once.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file_descriptor.h"

namespace pelmor::support {

struct LockFileOptions {
  mode_t mode = 0600;  // of a lock file made now (the umask applies); an existing one keeps its own
};

// A held lock; closing its descriptor, when the value goes, releases it.
class HeldLock {
 public:
  explicit HeldLock(FileDescriptor file) : file_(std::move(file)) {}

 private:
  FileDescriptor file_;
};

// Waits until the lock on `path` is free and takes it, a signal's interruption not ending the wait.
// The folder of `path` must exist.
std::expected<HeldLock, std::error_code> lock_file(const std::filesystem::path& path, LockFileOptions options = {});

}  // namespace pelmor::support
