#pragma once
// Parsing the command line: the first step of start-up, before anything else happens.

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/startup_action.h"

namespace pelmor::cli {

// Start the application, with the action to hand to the main window (none: it starts empty).
struct CliRun {
  std::optional<ShellStartupAction> action;
};
// Write the text to standard output unchanged and end with status 0 (help, version, a script).
struct CliPrint {
  std::string text;
};
// Write the text to standard error unchanged and end with status 2.
struct CliFail {
  std::string text;
};
using CliOutcome = std::variant<CliRun, CliPrint, CliFail>;

// arguments: the process arguments, the program name first (used for usage lines only).
CliOutcome parse_cli(std::span<const std::string> arguments);

}  // namespace pelmor::cli
