#pragma once
// The terminal emulators this program knows, in the order every search takes them: which one a
// program name is, which ones a desktop prefers, and how a saved choice is labelled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/launch_records.h"
#include "terminal/terminal_definition.h"

namespace pelmor::terminal {

// A known terminal's own label and program, without a registry; nothing for `unsupported`.
struct KnownTerminalName {
  std::string_view label;
  std::string_view program;
};
std::optional<KnownTerminalName> known_terminal_name(KnownTerminal terminal);

struct TerminalRegistry {
  std::vector<TerminalDefinition> definitions;  // the first match of a search wins

  // The twelve known terminals.
  static TerminalRegistry with_known_terminals();

  // The first definition whose program is `program`, by its last path component: "kgx" and
  // "/usr/bin/kgx" both find GNOME Console. Nothing for an empty text, "/" or a path ending in "..".
  const TerminalDefinition* definition_for_command(std::string_view program) const;
  // The definitions the desktop prefers, best first, from XDG_CURRENT_DESKTOP's value.
  std::vector<const TerminalDefinition*> desktop_terminals(const std::optional<std::string>& desktop) const;
  std::string label_for_preference(const TerminalPreference& preference) const;

  const TerminalDefinition* definition_with_id(std::string_view id) const;
  const TerminalDefinition* definition_of(KnownTerminal terminal) const;
};

}  // namespace pelmor::terminal
