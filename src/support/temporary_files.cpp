/*
 * Creates files and folders that are removed when their owning object is destroyed. A file can be
 * written, given a mode and flushed through its descriptor, then moved to its final name by
 * rename_to, which ends the removal duty. An empty path_ marks an object with nothing to remove;
 * moves and both destructors rely on it.
 */
#include "temporary_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace pelmor::support {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must run right after the failed call, before another call overwrites it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The pattern mkostemp and mkdtemp fill in.
std::string name_pattern(const fs::path& folder, std::string_view prefix) {
  return (folder / (std::string(prefix) + "XXXXXX")).string();
}

}  // namespace

std::expected<TemporaryFile, std::error_code> TemporaryFile::create(const fs::path& folder, std::string_view prefix) {
  std::string pattern = name_pattern(folder, prefix);
  // mkostemp replaces the six X's in place, so afterwards `pattern` holds the real name.
  FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC | O_NOFOLLOW));
  if (!file.is_open()) return std::unexpected(last_error());
  return TemporaryFile(std::move(file), std::move(pattern));
}

std::expected<TemporaryFile, std::error_code> TemporaryFile::create_at(fs::path path, mode_t mode) {
  // O_EXCL fails on a name that already exists, even a symbolic link, so the destructor cannot
  // remove a file that was there before. The umask can still clear bits of `mode`.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!file.is_open()) return std::unexpected(last_error());
  return TemporaryFile(std::move(file), std::move(path));
}

TemporaryFile::TemporaryFile(FileDescriptor file, fs::path path) : file_(std::move(file)), path_(std::move(path)) {
  // Device and inode together identify the file, for still_in_place to compare later.
  struct stat status{};
  if (::fstat(file_.get(), &status) == 0) {
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
}

// Emptying the source's path keeps its destructor from unlinking the file that now belongs here.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::exchange(other.path_, {})),
      device_(other.device_),
      inode_(other.inode_) {}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::expected<void, std::error_code> TemporaryFile::write(std::string_view bytes) {
  // One call may take only part: if 4 of 10 bytes are written, the next round offers the other 6.
  // An interrupted call is repeated with the same bytes.
  while (!bytes.empty()) {
    const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(last_error());
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> TemporaryFile::set_mode(mode_t mode) {
  if (::fchmod(file_.get(), mode) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> TemporaryFile::flush() {
  if (::fsync(file_.get()) != 0) return std::unexpected(last_error());
  return {};
}

bool TemporaryFile::still_in_place() const {
  struct stat status{};
  // lstat does not follow a symbolic link, so a link put at the path counts as a different file.
  return ::lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device_ &&
         status.st_ino == inode_;
}

std::expected<void, std::error_code> TemporaryFile::rename_to(const fs::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
  // The old name is no longer ours, so the destructor must not unlink it. After a failed rename
  // the path stays and is still removed.
  path_.clear();
  return {};
}

std::expected<void, std::error_code> TemporaryFile::close() {
  if (file_.close() != 0) return std::unexpected(last_error());
  return {};
}

std::expected<TemporaryFolder, std::error_code> TemporaryFolder::create(const fs::path& folder,
                                                                        std::string_view prefix) {
  std::string pattern = name_pattern(folder, prefix);
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_error());
  return TemporaryFolder(std::move(pattern));
}

std::expected<TemporaryFolder, std::error_code> TemporaryFolder::create_at(fs::path path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(last_error());
  return TemporaryFolder(std::move(path));
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TemporaryFolder::~TemporaryFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace pelmor::support
