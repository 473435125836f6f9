#pragma once
// Files and folders made for one run and removed when it ends. Each is new (never one that was
// already there, which someone else could have planted) and only for this user.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

#include "file_descriptor.h"

namespace pelmor::support {

// A new file that nobody else can read (mode 0600), open for writing (closed on exec) until
// close(), and removed when the object goes.
class TemporaryFile {
 public:
  // A file in `folder` named `prefix` and six random characters; a link planted at that name is
  // never followed.
  static std::expected<TemporaryFile, std::error_code> create(const std::filesystem::path& folder,
                                                              std::string_view prefix);
  // A file at `path` exactly, created with `mode` less the umask; the error is file_exists when
  // anything is there. A lock file that later replaces a shared file takes that file's usual mode.
  static std::expected<TemporaryFile, std::error_code> create_at(std::filesystem::path path, mode_t mode = 0600);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();

  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes` after what was written before; the error is the system's.
  std::expected<void, std::error_code> write(std::string_view bytes);
  // Gives the file exactly `mode` (the umask does not apply).
  std::expected<void, std::error_code> set_mode(mode_t mode);
  // Waits until what was written is on disk.
  std::expected<void, std::error_code> flush();
  // Closes the file, which stays until the object goes. The error is the system's: some file
  // systems report a failed write only here.
  std::expected<void, std::error_code> close();
  // Whether path() still names the file this object made, and not something put in its place.
  bool still_in_place() const;
  // Renames the file to `target`, which it replaces; the object no longer removes it.
  std::expected<void, std::error_code> rename_to(const std::filesystem::path& target);

 private:
  TemporaryFile(FileDescriptor file, std::filesystem::path path);

  FileDescriptor file_;
  std::filesystem::path path_;  // empty once moved from
  dev_t device_ = 0;            // with the inode, which file this is
  ino_t inode_ = 0;
};

// A new folder that nobody else can enter (mode 0700), removed with all it holds when the object
// goes.
class TemporaryFolder {
 public:
  // A folder in `folder` named `prefix` and six random characters.
  static std::expected<TemporaryFolder, std::error_code> create(const std::filesystem::path& folder,
                                                                std::string_view prefix);
  // A folder at `path` exactly; the error is file_exists when anything is there.
  static std::expected<TemporaryFolder, std::error_code> create_at(std::filesystem::path path);

  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;  // empty once moved from
};

}  // namespace pelmor::support
