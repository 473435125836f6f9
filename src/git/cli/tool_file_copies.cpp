#include "tool_file_copies.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "support/atomic_file.h"
#include "support/temporary_directory.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

fs::path private_folder_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && fs::path(runtime).is_absolute()) return fs::path(runtime) / "pelmor";
  return support::temporary_directory() / fmt::format("pelmor-{}", ::getuid());
}

}  // namespace

std::expected<fs::path, GitError> private_copies_folder() {
  const fs::path folder = private_folder_path();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(io_error(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno))));
  }
  struct stat metadata{};
  if (::lstat(folder.c_str(), &metadata) != 0) {
    return std::unexpected(io_error(fmt::format("cannot examine {}: {}", folder.string(), std::strerror(errno))));
  }
  if (!S_ISDIR(metadata.st_mode) || metadata.st_uid != ::getuid() || (metadata.st_mode & 077) != 0) {
    return std::unexpected(
        io_error(fmt::format("{} is not a folder of this user alone; remove it and try again", folder.string())));
  }
  return folder;
}

std::expected<fs::path, GitError> write_file_copy(const fs::path& folder, std::string_view relative,
                                                  std::string_view bytes) {
  const fs::path copy = folder / relative;
  std::error_code error;
  fs::create_directories(copy.parent_path(), error);
  if (error) {
    return std::unexpected(io_error(fmt::format("cannot create {}: {}", copy.parent_path().string(), error.message())));
  }
  if (auto written = support::replace_file_atomically(copy, bytes); !written) {
    return std::unexpected(io_error(written.error()));
  }
  return copy;
}

}  // namespace pelmor::git
