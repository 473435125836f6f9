#include "tool_file_copies.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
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

constexpr std::string_view instance_prefix = "instance-";

fs::path instance_folder_name(pid_t pid) { return fmt::format("{}{}", instance_prefix, pid); }

// The process an instance folder is named for, when the name is one of ours.
std::optional<pid_t> instance_of(const fs::path& name) {
  const std::string text = name.string();
  if (!text.starts_with(instance_prefix)) return std::nullopt;
  const std::string_view digits = std::string_view(text).substr(instance_prefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool process_is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

std::expected<fs::path, GitError> ensure_private_folder(const fs::path& folder) {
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

}  // namespace

std::expected<fs::path, GitError> private_copies_folder() {
  auto shared = ensure_private_folder(private_folder_path());
  if (!shared) return shared;
  return ensure_private_folder(*shared / instance_folder_name(::getpid()));
}

void remove_tool_file_copies() {
  const fs::path shared = private_folder_path();
  struct stat metadata{};
  // Never into a folder that is not this user's own: its entries could lead anywhere.
  if (::lstat(shared.c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode) || metadata.st_uid != ::getuid()) return;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(shared, error)) {
    const auto pid = instance_of(entry.path().filename());
    if (!pid || (*pid != ::getpid() && process_is_running(*pid))) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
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
