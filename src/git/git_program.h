#pragma once
// The one builder of every git process this program starts: which program runs, and the fixed
// environment that keeps Git's messages in the C locale and Git from asking for credentials on a
// terminal. Safe to call from any thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process_runner.h"

namespace pelmor::git {

// How git is launched when no configured program is usable; decided once per process.
enum class GitBackend {
  System,          // "git" on the search path
  FlatpakHost,     // inside a Flatpak sandbox: the host's git through "flatpak-spawn --host"
  FlatpakSandbox,  // inside a Flatpak sandbox without a reachable host git: "/app/bin/git"
};

using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// A git command not yet started: the caller appends Git's arguments, and may set the working
// folder and further environment. Sets LC_ALL=C, LANG=C, GIT_TERMINAL_PROMPT=0 and then `pairs` in
// order, a later value of a name replacing an earlier one. In the Flatpak host form the same
// variables also travel as "--env=" arguments, as the host's git would not see them otherwise.
support::ProcessOptions git_command_with_environment(const EnvironmentPairs& pairs);

// A program the user typed, as it is used: without the white space around it, then without every
// '"' at its start and at its end (white space inside the quotes stays).
std::string_view clean_program_text(std::string_view text);

// The cleaned text of a program the user chose, once it names something on disk that is not a
// folder (symbolic links followed, a relative path taken from this program's working folder):
// "Git executable was not found: <path>" or "Git executable path points to a directory: <path>"
// otherwise. A blank text is returned empty, unchecked: it clears the choice.
std::expected<std::string, std::string> checked_git_executable_path(std::string_view text);

// Stores the program the user configured, cleaned by clean_program_text; a value of blanks only
// clears it. Not checked here: a path that does not exist is just never used.
void set_configured_git_executable_path(std::string_view value);

// Whether git reads this program's temporary files: not inside a Flatpak sandbox, where git may
// run on the host.
bool git_sees_temporary_files();

// The configured program, if one is stored and exists on disk now.
std::optional<std::filesystem::path> configured_git_executable_path();

// The program a git command would run, as display text.
std::string resolve_active_git_executable_path();

// The active git's version ("2.39.5"), or a text that says why it is not known.
std::expected<std::string, std::string> git_version_string();

}  // namespace pelmor::git
