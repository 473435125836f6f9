#pragma once
// The records that the terminal registry and the terminal launcher share: the saved choice of
// terminal, a command to run inside a terminal, what is about to be started, and why it cannot be.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pelmor::terminal {

// One value for each terminal the registry knows, and `unsupported` for one this version does not.
enum class KnownTerminal {
  gnome_terminal,
  gnome_console,
  konsole,
  xfce4_terminal,
  mate_terminal,
  lxterminal,
  alacritty,
  ghostty,
  kitty,
  wezterm,
  foot,
  xterm,
  unsupported,
};

// The saved choice of terminal.
struct TerminalPreference {
  struct Auto {
    friend bool operator==(const Auto&, const Auto&) = default;
  };
  struct SystemDefault {  // the desktop's default-terminal program
    friend bool operator==(const SystemDefault&, const SystemDefault&) = default;
  };
  struct Known {
    KnownTerminal terminal;
    friend bool operator==(const Known&, const Known&) = default;
  };
  struct Id {  // a registry definition's id
    std::string id;
    friend bool operator==(const Id&, const Id&) = default;
  };
  struct Custom {  // the user's own command line; "{path}" stands for the folder
    std::string command_line;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  struct Unsupported {
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };

  std::variant<Auto, SystemDefault, Known, Id, Custom, Unsupported> kind = Auto{};
  friend bool operator==(const TerminalPreference&, const TerminalPreference&) = default;
};

// A command to run inside the terminal instead of the user's shell.
struct LaunchCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// What a launch starts: each argument is one argument of the child, no shell in between.
struct ResolvedLaunch {
  std::string label;  // names the terminal in messages
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const ResolvedLaunch&, const ResolvedLaunch&) = default;
};

enum class LaunchErrorKind {
  not_found,                      // label, command
  empty_custom_command,           //
  invalid_custom_command,         // message
  structured_launch_unsupported,  // label
  unsupported_preference,         //
  no_terminal_found,              //
  spawn_failed,                   // label, message (the system's text)
};

// Why a terminal could not be resolved or started; the fields that a kind does not use stay empty.
struct LaunchError {
  LaunchErrorKind kind;
  std::string label{};
  std::string command{};  // carried for callers, never shown
  std::string message{};
  friend bool operator==(const LaunchError&, const LaunchError&) = default;
};

// The text shown to the user.
std::string display_text(const LaunchError& error);

}  // namespace pelmor::terminal
