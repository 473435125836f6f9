#pragma once
// Chooses the terminal emulator for a saved preference and a folder, and starts it as a process of
// its own that nothing waits for. Built for one launch: configure, spawn, discard.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/launch_records.h"
#include "terminal/terminal_registry.h"

namespace pelmor::terminal {

// The variables that steer the automatic choice, read when a launcher is made.
struct TerminalEnvironment {
  std::optional<std::string> terminal;  // TERMINAL; absent when unset or not UTF-8
  std::optional<std::string> desktop;   // XDG_CURRENT_DESKTOP, by the same rule

  static TerminalEnvironment from_process();
};

class TerminalLauncher {
 public:
  TerminalLauncher();  // reads the environment; every other setting at its default

  TerminalLauncher& working_dir(std::filesystem::path folder);
  TerminalLauncher& registry(TerminalRegistry registry);
  TerminalLauncher& preference(TerminalPreference preference);
  TerminalLauncher& launch_command(LaunchCommand command);

  // What spawn would start; starts nothing.
  std::expected<ResolvedLaunch, LaunchError> resolve() const;
  // Starts the resolved terminal in the folder with its standard streams on the null device, as
  // the leader of a process group of its own, and returns once it has started.
  std::expected<void, LaunchError> spawn() const;

 private:
  std::filesystem::path folder() const;
  std::expected<ResolvedLaunch, LaunchError> resolve_auto() const;
  std::expected<ResolvedLaunch, LaunchError> resolve_system_default() const;
  std::expected<ResolvedLaunch, LaunchError> resolve_definition(const TerminalDefinition* definition,
                                                                std::string_view missing_label,
                                                                std::string_view missing_program) const;

  TerminalRegistry registry_ = TerminalRegistry::with_known_terminals();
  std::optional<std::filesystem::path> working_directory_{};  // absent: "."
  std::optional<LaunchCommand> launch_command_{};             // absent: the user's shell
  TerminalEnvironment environment_;
  TerminalPreference preference_{};
};

// Whether `program` names a regular file with an execute bit, as a path when it holds a "/" and
// otherwise through PATH. Nothing else is checked: not who may run it, not what it holds.
bool command_available(std::string_view program);

// The desktop's default-terminal program, told the folder as "--dir=<folder>".
ResolvedLaunch xdg_terminal_command(const std::filesystem::path& folder, const std::optional<LaunchCommand>& launch);

// The user's command line: its first word is the program, "{path}" in the others is the folder.
std::expected<ResolvedLaunch, LaunchError> custom_terminal_command(std::string_view command_line,
                                                                   const std::filesystem::path& folder,
                                                                   const std::optional<LaunchCommand>& launch);

}  // namespace pelmor::terminal
