#include "settings/config_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmor::git {

ConfigFileLock::ConfigFileLock(ConfigFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// Closing the descriptor releases the lock.
ConfigFileLock::~ConfigFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<ConfigFileLock, std::string> lock_config_file(const std::filesystem::path& file) {
  const std::filesystem::path lock_path = file.string() + ".lock";
  // flock locks belong to the open file, so two threads of one process exclude each other too.
  ConfigFileLock lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.fd_ < 0) return std::unexpected(fmt::format("cannot lock {}: {}", file.string(), std::strerror(errno)));
  while (::flock(lock.fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(fmt::format("cannot lock {}: {}", file.string(), std::strerror(errno)));
  }
  return lock;
}

}  // namespace pelmor::git
