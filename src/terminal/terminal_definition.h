#pragma once
// One terminal emulator: how it is started in a folder, and how a command to run inside it is
// passed on its command line.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/launch_records.h"

namespace pelmor::terminal {

// How a command to run inside the terminal reaches it.
enum class LaunchCommandStyle {
  no_command,  // it cannot take one
  direct,      // the program and its arguments follow the working-directory arguments
  separator,   // the separator arguments come first, then the program and its arguments
};

struct TerminalDefinition {
  std::string id;                                          // stored in the settings, unique in a registry
  std::string label;                                       // the display name, also used in messages
  std::string program;                                     // a name looked up on PATH, or a path
  std::vector<std::string> working_directory_arguments{};  // templates; "{path}" is the folder
  LaunchCommandStyle launch_command_style = LaunchCommandStyle::no_command;
  std::vector<std::string> separator_arguments{};  // with LaunchCommandStyle::separator
  // No working-directory option: started through `sh`, which enters the folder first.
  bool shell_wrapper = false;
  std::optional<KnownTerminal> known_terminal{};  // absent for a definition made by a caller

  // A definition with no arguments, which takes no command.
  static TerminalDefinition make(std::string id, std::string label, std::string program);
  // This definition with the one separator argument `separator` before a command.
  TerminalDefinition launch_command_separator(std::string separator) &&;

  // What starts this terminal in `folder`, running `launch` inside it when given.
  std::expected<ResolvedLaunch, LaunchError> command(const std::filesystem::path& folder,
                                                     const std::optional<LaunchCommand>& launch) const;
};

// `template_text` with every "{path}" replaced by `folder_text`, left to right.
std::string render_terminal_arg(std::string_view template_text, std::string_view folder_text);

// The scripts that `sh -lc` runs for a terminal without a working-directory option. The folder is
// the first positional parameter, never part of the script, so no name can change what runs.
inline constexpr std::string_view shell_wrapper_script = R"(cd -- "$1" || exit; exec "${SHELL:-sh}")";
inline constexpr std::string_view shell_wrapper_command_script = R"(cd -- "$1" || exit; shift; exec "$@")";

}  // namespace pelmor::terminal
