#pragma once
// Serialises the read-modify-write of the configuration file between threads and between running
// instances of the program: an exclusive lock on a file beside it ("config.toml.lock"), held for
// the life of the value. The lock file stays; removing it could let two holders in at once.

#include <expected>
#include <filesystem>
#include <string>

namespace pelmor::git {

class ConfigFileLock {
 public:
  ConfigFileLock(ConfigFileLock&& other) noexcept;
  ConfigFileLock& operator=(ConfigFileLock&&) = delete;
  ConfigFileLock(const ConfigFileLock&) = delete;
  ConfigFileLock& operator=(const ConfigFileLock&) = delete;
  ~ConfigFileLock();

 private:
  friend std::expected<ConfigFileLock, std::string> lock_config_file(const std::filesystem::path& file);
  explicit ConfigFileLock(int fd) : fd_(fd) {}
  int fd_;
};

// Waits until the lock of `file` is free and takes it. Its folder must exist.
std::expected<ConfigFileLock, std::string> lock_config_file(const std::filesystem::path& file);

}  // namespace pelmor::git
