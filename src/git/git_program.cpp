/*
 * Chooses the git program to run and builds the process for it. A configured program that is found
 * on disk comes first; otherwise the detected backend decides. The configured path is shared
 * between threads behind a shared mutex, while the backend stays fixed once detected. The display
 * path follows the same order of choice, and the version query runs the very command the builder
 * returns.
 */
#include "git_program.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "git_error.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"
#include "text_trim.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view version_prefix = "git version ";

struct ConfiguredExecutable {
  std::shared_mutex mutex;
  std::optional<fs::path> path;
};

ConfiguredExecutable& configured_executable() {
  // Built on the first call, so code that runs during static initialisation can use it too.
  static ConfiguredExecutable configured;
  return configured;
}

bool metadata_readable(const fs::path& path) {
  struct stat metadata{};
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return ::stat(path.c_str(), &metadata) == 0;
}

// Only the presence of FLATPAK_ID counts: an empty value also means a sandbox.
GitBackend detect_git_backend() {
  if (std::getenv("FLATPAK_ID") == nullptr) return GitBackend::System;
  auto probe = support::run_process({.argv = {"flatpak-spawn", "--host", "git", "--version"}});
  // A probe that cannot start and one that ends in failure both lead to the sandbox's own git.
  return probe && probe->succeeded() ? GitBackend::FlatpakHost : GitBackend::FlatpakSandbox;
}

// Decided on first need, once per process; a thread that needs it meanwhile waits for the probe.
GitBackend git_backend() {
  static const GitBackend backend = detect_git_backend();
  return backend;
}

std::string path_text(const fs::path& path) { return support::decode_utf8_lossy(path.native()); }

}  // namespace

support::ProcessOptions git_command_with_environment(const EnvironmentPairs& pairs) {
  support::ProcessOptions command;
  command.environment = {{"LC_ALL", "C"}, {"LANG", "C"}, {"GIT_TERMINAL_PROMPT", "0"}};
  command.environment.insert(command.environment.end(), pairs.begin(), pairs.end());
  // A configured program is run directly, even inside a sandbox, without the "--env=" arguments.
  if (auto configured = configured_git_executable_path()) {
    command.argv = {configured->string()};
    return command;
  }
  switch (git_backend()) {
    case GitBackend::System:
      command.argv = {"git"};
      break;
    case GitBackend::FlatpakHost:
      command.argv = {"flatpak-spawn", "--host"};
      // Only variables present by now become arguments. One that a caller adds to
      // command.environment later does not reach the host's git, so it has to come in through
      // `pairs`. These options must also stand before "git", as what follows that word belongs to
      // git.
      for (const auto& [name, value] : command.environment) command.argv.push_back("--env=" + name + "=" + value);
      command.argv.push_back("git");
      break;
    case GitBackend::FlatpakSandbox:
      command.argv = {"/app/bin/git"};
      break;
  }
  return command;
}

std::string_view clean_program_text(std::string_view text) {
  const std::string_view trimmed = support::trim_white_space(text);
  const auto first = trimmed.find_first_not_of('"');
  // Empty text and text made of quotes alone both end here.
  if (first == std::string_view::npos) return {};
  const auto last = trimmed.find_last_not_of('"');
  // For "git" typed with its quotes, first is 1 and last is 3, so the length is 3 + 1 - 1 = 3.
  return trimmed.substr(first, last + 1 - first);
}

std::expected<std::string, std::string> checked_git_executable_path(std::string_view text) {
  const std::string cleaned(clean_program_text(text));
  if (cleaned.empty()) return cleaned;
  struct stat metadata{};
  if (::stat(cleaned.c_str(), &metadata) != 0) return std::unexpected("Git executable was not found: " + cleaned);
  if (S_ISDIR(metadata.st_mode)) return std::unexpected("Git executable path points to a directory: " + cleaned);
  return cleaned;
}

void set_configured_git_executable_path(std::string_view value) {
  std::optional<fs::path> path;
  // A value of quotes alone is not blank, so it stores an empty path; stat fails on that, which
  // has the same effect as no choice.
  if (!support::trim_white_space(value).empty()) path = fs::path(clean_program_text(value));
  ConfiguredExecutable& configured = configured_executable();
  std::unique_lock lock(configured.mutex);
  configured.path = std::move(path);
}

std::optional<fs::path> configured_git_executable_path() {
  std::optional<fs::path> path;
  {
    // The path is copied under the lock and looked up on disk after its release, so a slow disk
    // does not hold up a thread that stores a new one.
    ConfiguredExecutable& configured = configured_executable();
    std::shared_lock lock(configured.mutex);
    path = configured.path;
  }
  // Looked at on every build, so a program created or removed on disk counts at once.
  if (!path || !metadata_readable(*path)) return std::nullopt;
  return path;
}

std::string resolve_active_git_executable_path() {
  if (auto configured = configured_git_executable_path()) return path_text(*configured);
  switch (git_backend()) {
    case GitBackend::FlatpakHost:
      return "flatpak-spawn --host git";
    case GitBackend::FlatpakSandbox:
      return "/app/bin/git";
    case GitBackend::System:
      break;
  }
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) return "git";
  // Repeats the search for display: the first directory holding a "git" entry wins. With
  // "/opt/bin:/usr/bin" and git only in the second, the result is "/usr/bin/git". An empty entry
  // makes the candidate plain "git", looked up in the working folder.
  std::istringstream directories{std::string(search_path)};
  for (std::string directory; std::getline(directories, directory, ':');) {
    const fs::path candidate = fs::path(directory) / "git";
    if (metadata_readable(candidate)) return path_text(candidate);
  }
  return "git";
}

std::expected<std::string, std::string> git_version_string() {
  support::ProcessOptions command = git_command_with_environment({});
  command.argv.push_back("--version");
  auto output = support::run_process(command);
  if (!output) return std::unexpected(display_text(git_error_from_process(output.error())));
  if (output->succeeded()) {
    // Kept in a named string because the views below point into it.
    const std::string text = output->stdout_text();
    const std::string_view trimmed = trim(text);
    if (trimmed.starts_with(version_prefix)) {
      const std::string_view version = trim(trimmed.substr(version_prefix.size()));
      if (!version.empty()) return std::string(version);
    }
  }
  // Reached when git failed and also when it succeeded without a usable version line; its standard
  // error, if there is any, serves as the reason.
  const std::string errors = output->stderr_text();
  const std::string_view trimmed_errors = trim(errors);
  if (!trimmed_errors.empty()) return std::unexpected(std::string(trimmed_errors));
  return std::unexpected("Failed to detect Git version");
}

// Answered from the variable alone, without starting the backend probe, so it is false for either
// sandbox backend.
bool git_sees_temporary_files() { return std::getenv("FLATPAK_ID") == nullptr; }

}  // namespace pelmor::git
