/*
 * Opens or creates the lock file, blocks in flock until the lock is granted, and hands the
 * descriptor to the HeldLock.
 */
#include "lock_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace pelmor::support {

std::expected<HeldLock, std::error_code> lock_file(const std::filesystem::path& path, LockFileOptions options) {
  // Without O_CLOEXEC a program started meanwhile could inherit the descriptor and keep the lock
  // held.
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, options.mode));
  if (!file.is_open()) return std::unexpected(std::error_code(errno, std::system_category()));
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::system_category()));
  }
  return HeldLock(std::move(file));
}

}  // namespace pelmor::support
