#include "tool_file_copies.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "support/atomic_file.h"
#include "support/temporary_directory.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// $XDG_RUNTIME_DIR is the user's own: a folder of a fixed name there cannot be taken by anyone
// else. The temporary folder is everyone's, so there each instance makes one of a name nobody can
// foresee, and a folder another user made first is simply not ours to use.
std::optional<fs::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && fs::path(runtime).is_absolute()) return fs::path(runtime) / "pelmor";
  return std::nullopt;
}

constexpr std::string_view instance_prefix = "instance-";

// "pelmor-<uid>-<pid>-" in the temporary folder, followed by mkdtemp's six characters.
std::string temporary_prefix() { return fmt::format("pelmor-{}-", ::getuid()); }

fs::path instance_folder_name(pid_t pid) { return fmt::format("{}{}", instance_prefix, pid); }

// The process an instance folder is named for, when the name is one of ours: "instance-<pid>" in
// the runtime folder, "pelmor-<uid>-<pid>-XXXXXX" in the temporary folder.
std::optional<pid_t> instance_of(const fs::path& name, bool temporary) {
  const std::string text = name.string();
  const std::string prefix = temporary ? temporary_prefix() : std::string(instance_prefix);
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string_view digits = std::string_view(text).substr(prefix.size());
  if (temporary) {
    const auto dash = digits.find('-');
    if (dash == std::string_view::npos || digits.size() - dash - 1 != 6) return std::nullopt;
    digits = digits.substr(0, dash);
  }
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool process_is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A real folder (not a link) of this user that nobody else may enter.
bool private_to_user(const fs::path& folder) {
  struct stat metadata{};
  return ::lstat(folder.c_str(), &metadata) == 0 && S_ISDIR(metadata.st_mode) && metadata.st_uid == ::getuid() &&
         (metadata.st_mode & 077) == 0;
}

std::expected<fs::path, GitError> ensure_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(io_error(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno))));
  }
  if (!private_to_user(folder)) {
    return std::unexpected(
        io_error(fmt::format("{} is not a folder of this user alone; remove it and try again", folder.string())));
  }
  return folder;
}

// This instance's folder in the temporary folder, made once and kept while it stays private.
std::expected<fs::path, GitError> temporary_instance_folder() {
  static std::mutex mutex;
  static std::optional<fs::path> made;
  const std::lock_guard lock(mutex);
  const fs::path base = support::temporary_directory();
  if (made && made->parent_path() == base && private_to_user(*made)) return *made;
  std::string pattern = (base / fmt::format("{}{}-XXXXXX", temporary_prefix(), ::getpid())).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(
        io_error(fmt::format("cannot create a private folder in {}: {}", base.string(), std::strerror(errno))));
  }
  made = fs::path(pattern);
  return *made;
}

// Removes the instance folders of `parent` that this instance or an ended one left, never going
// into an entry that is not this user's own folder: its entries could lead anywhere.
void remove_ended_instances(const fs::path& parent, bool temporary) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    const auto pid = instance_of(entry.path().filename(), temporary);
    if (!pid || (*pid != ::getpid() && process_is_running(*pid))) continue;
    struct stat metadata{};
    if (::lstat(entry.path().c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode) || metadata.st_uid != ::getuid()) {
      continue;
    }
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

std::expected<fs::path, GitError> private_copies_folder() {
  const auto runtime = runtime_folder();
  if (!runtime) return temporary_instance_folder();
  auto shared = ensure_private_folder(*runtime);
  if (!shared) return shared;
  return ensure_private_folder(*shared / instance_folder_name(::getpid()));
}

void remove_tool_file_copies() {
  const auto runtime = runtime_folder();
  if (!runtime) return remove_ended_instances(support::temporary_directory(), true);
  struct stat metadata{};
  if (::lstat(runtime->c_str(), &metadata) != 0 || !S_ISDIR(metadata.st_mode) || metadata.st_uid != ::getuid()) return;
  remove_ended_instances(*runtime, false);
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
