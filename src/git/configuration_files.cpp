/*
 * Records what git's configuration depends on, as stat results and a text of environment
 * variables, and later compares that record with the present. watch_file adds files but does not
 * fill the environment text, so a caller has to store the result of configuration_environment
 * before still_current can hold. settled_before works on the recorded times alone and touches no
 * file. user_configuration_paths and included_file only build paths, whether or not anything
 * exists there.
 */
#include "configuration_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

FileState file_state(const fs::path& path) {
  struct stat status{};
  // A stat that fails for whatever reason gives the default state, so an unreachable path compares
  // equal to an absent one.
  if (::stat(path.c_str(), &status) != 0) return {};
  return {.exists = true,
          .device = static_cast<std::uint64_t>(status.st_dev),
          .inode = static_cast<std::uint64_t>(status.st_ino),
          .size = static_cast<std::int64_t>(status.st_size),
          .modified_ns = nanoseconds(status.st_mtim),
          .changed_ns = nanoseconds(status.st_ctim)};
}

std::string configuration_environment() {
  std::vector<std::string_view> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("GIT_") || text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=")) {
      found.push_back(text);
    }
  }
  // The order of environ carries no meaning; sorting gives the same variables the same text.
  std::ranges::sort(found);
  std::string joined;
  for (const std::string_view text : found) {
    joined += text;
    // A NUL cannot occur inside a variable, so neighbouring entries cannot run together and look
    // like a different set.
    joined += '\0';
  }
  return joined;
}

void watch_file(ConfigurationFiles& files, const fs::path& path, bool existence_only) {
  // A repeated path keeps its first record, including the state and the mode it was first added
  // with.
  if (std::ranges::any_of(files.files, [&](const WatchedFile& file) { return file.path == path; })) return;
  FileState state = file_state(path);
  if (existence_only) state = {.exists = state.exists};
  files.files.push_back({.path = path, .state = state, .existence_only = existence_only});
}

bool still_current(const ConfigurationFiles& files) {
  if (files.environment != configuration_environment()) return false;
  return std::ranges::all_of(files.files, [](const WatchedFile& file) {
    const FileState now = file_state(file.path);
    return file.existence_only ? now.exists == file.state.exists : now == file.state;
  });
}

bool settled_before(const ConfigurationFiles& files, std::chrono::system_clock::time_point since) {
  // With `since` at 10 s the limit is 9 s: a file modified at 9 s or later is unsettled, one
  // modified at 8.9 s passes.
  const std::int64_t limit =
      std::chrono::duration_cast<std::chrono::nanoseconds>((since - std::chrono::seconds(1)).time_since_epoch())
          .count();
  return std::ranges::none_of(files.files, [&](const WatchedFile& file) {
    return !file.existence_only && file.state.exists && file.state.modified_ns >= limit;
  });
}

std::vector<fs::path> user_configuration_paths() {
  std::vector<fs::path> paths;
  if (!is_set("GIT_CONFIG_NOSYSTEM")) {
    paths.emplace_back(is_set("GIT_CONFIG_SYSTEM") ? variable("GIT_CONFIG_SYSTEM") : "/etc/gitconfig");
  }
  // This variable replaces both global files, so neither the XDG path nor ~/.gitconfig is listed
  // after it.
  if (is_set("GIT_CONFIG_GLOBAL")) {
    paths.emplace_back(variable("GIT_CONFIG_GLOBAL"));
    return paths;
  }
  const std::string home = variable("HOME");
  if (is_set("XDG_CONFIG_HOME")) {
    paths.push_back(fs::path(variable("XDG_CONFIG_HOME")) / "git" / "config");
  } else if (!home.empty()) {
    paths.push_back(fs::path(home) / ".config" / "git" / "config");
  }
  if (!home.empty()) paths.push_back(fs::path(home) / ".gitconfig");
  return paths;
}

fs::path included_file(std::string_view value, std::string_view origin, const fs::path& folder) {
  if (value.empty()) return {};
  if (value.starts_with("~/")) {
    const std::string home = variable("HOME");
    return home.empty() ? fs::path() : fs::path(home) / fs::path(std::string(value.substr(2)));
  }
  const fs::path named{std::string(value)};
  if (named.is_absolute()) return named;
  // "~user/" and "%(prefix)/" name places this look-up does not resolve.
  if (value.starts_with('~') || value.starts_with("%(")) return {};
  constexpr std::string_view file_origin = "file:";
  // An origin that is not a file has no folder for a relative name to start from.
  if (!origin.starts_with(file_origin)) return {};
  // For origin "file:.git/config", folder "/work/repo" and value "extra.inc" this gives
  // "/work/repo/.git/extra.inc".
  fs::path including{std::string(origin.substr(file_origin.size()))};
  if (including.is_relative()) including = folder / including;
  return including.parent_path() / named;
}

}  // namespace pelmor::git
