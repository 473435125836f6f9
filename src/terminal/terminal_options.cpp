/*
 * Frames the registry's definitions between the two fixed choices, so the twelve known terminals
 * make a list of fourteen, and takes each label from the registry.
 */
#include "terminal/terminal_options.h"

namespace pelmor::terminal {

std::vector<LinuxTerminalOption> linux_terminal_options(const TerminalRegistry& registry) {
  std::vector<LinuxTerminalOption> options;
  // Two more than the definitions, for "auto" and "custom".
  options.reserve(registry.definitions.size() + 2);
  options.push_back({.id = "auto", .label = registry.label_for_preference({.kind = TerminalPreference::Auto{}})});
  for (const TerminalDefinition& definition : registry.definitions) {
    options.push_back({.id = definition.id, .label = definition.label});
  }
  options.push_back({.id = "custom",
                     .label = registry.label_for_preference({.kind = TerminalPreference::Custom{.command_line = {}}})});
  return options;
}

}  // namespace pelmor::terminal
