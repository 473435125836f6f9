/*
 * Builds the sentence shown for a launch error from its kind, adding the label or message where
 * that kind carries one.
 */
#include "terminal/launch_records.h"

namespace pelmor::terminal {

std::string display_text(const LaunchError& error) {
  switch (error.kind) {
    case LaunchErrorKind::not_found:
      return error.label + " was not found on PATH";
    case LaunchErrorKind::empty_custom_command:
      return "Custom terminal command cannot be empty";
    case LaunchErrorKind::invalid_custom_command:
      // Shown unchanged, so whoever creates this error must put a complete sentence in `message`,
      // as split_command_spec does.
      return error.message;
    case LaunchErrorKind::structured_launch_unsupported:
      return error.label + " does not support a structured launch command";
    case LaunchErrorKind::unsupported_preference:
      return "The saved terminal preference is not supported by this version";
    case LaunchErrorKind::no_terminal_found:
      return "No supported terminal emulator was found";
    case LaunchErrorKind::spawn_failed:
      return "Failed to open " + error.label + ": " + error.message;
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace pelmor::terminal
