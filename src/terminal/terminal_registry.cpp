/*
 * Copies a constant table of known terminals into a registry's own definitions, then answers
 * searches over them by program, id, desktop or enumerator. The searches scan from the front and
 * hand out pointers into the definitions vector, so a result holds only while the registry lives
 * and that vector is unchanged. The desktop search goes through the enumerator search, which lets
 * it drop terminals the registry lacks.
 */
#include "terminal/terminal_registry.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "support/ascii_characters.h"

namespace pelmor::terminal {

namespace {

// A row holds only views of string literals, so the table can be built at compile time;
// with_known_terminals makes the owned copies.
struct KnownRow {
  KnownTerminal terminal;
  std::string_view id;
  std::string_view label;
  std::string_view program;
  // Slots left empty are unused and skipped when copied: wezterm fills three, lxterminal one,
  // xterm none.
  std::array<std::string_view, 3> working_directory_arguments;
  LaunchCommandStyle style;
  // Read only when the style is separator; rows of the other styles leave it empty.
  std::string_view separator;
};

using enum KnownTerminal;
using Style = LaunchCommandStyle;

// The row order becomes the search order of the registry. The array size must equal the number of
// rows: too small does not compile, too large adds blank rows that would become definitions with
// an empty id.
constexpr std::array<KnownRow, 12> known_rows = {{
    {gnome_terminal,
     "gnome-terminal",
     "GNOME Terminal",
     "gnome-terminal",
     {"--working-directory", "{path}"},
     Style::separator,
     "--"},
    {gnome_console, "gnome-console", "GNOME Console", "kgx", {"--working-directory", "{path}"}, Style::separator, "--"},
    {konsole, "konsole", "Konsole", "konsole", {"--workdir", "{path}"}, Style::separator, "-e"},
    {xfce4_terminal,
     "xfce4-terminal",
     "Xfce Terminal",
     "xfce4-terminal",
     {"--working-directory", "{path}"},
     Style::separator,
     "-x"},
    {mate_terminal,
     "mate-terminal",
     "MATE Terminal",
     "mate-terminal",
     {"--working-directory", "{path}"},
     Style::separator,
     "-x"},
    {lxterminal, "lxterminal", "LXTerminal", "lxterminal", {"--working-directory={path}"}, Style::separator, "-e"},
    {alacritty, "alacritty", "Alacritty", "alacritty", {"--working-directory", "{path}"}, Style::separator, "-e"},
    {ghostty, "ghostty", "Ghostty", "ghostty", {"--working-directory={path}"}, Style::separator, "-e"},
    {kitty, "kitty", "Kitty", "kitty", {"--directory", "{path}"}, Style::separator, "--"},
    {wezterm, "wezterm", "WezTerm", "wezterm", {"start", "--cwd", "{path}"}, Style::direct, ""},
    {foot, "foot", "Foot", "foot", {"--working-directory={path}"}, Style::direct, ""},
    {xterm, "xterm", "Xterm", "xterm", {}, Style::no_command, ""},
}};

// The last component of `text` read as a path, a trailing "/" ignored; nothing for a root, an
// empty text or one that ends in "." or "..", which name no program.
std::optional<std::string_view> final_component(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  // "/usr/bin/kgx/" has lost its last slash here, so the slash found is at 8 and the component is
  // "kgx".
  const std::size_t slash = text.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  return component;
}

}  // namespace

// The views point into the constant table, so they stay valid for the whole run.
std::optional<KnownTerminalName> known_terminal_name(KnownTerminal terminal) {
  for (const auto& row : known_rows) {
    if (row.terminal == terminal) return KnownTerminalName{.label = row.label, .program = row.program};
  }
  return std::nullopt;
}

TerminalRegistry TerminalRegistry::with_known_terminals() {
  TerminalRegistry registry;
  for (const auto& row : known_rows) {
    TerminalDefinition definition{.id = std::string(row.id),
                                  .label = std::string(row.label),
                                  .program = std::string(row.program),
                                  .launch_command_style = row.style,
                                  .shell_wrapper = row.terminal == xterm,
                                  .known_terminal = row.terminal};
    for (const auto argument : row.working_directory_arguments) {
      if (!argument.empty()) definition.working_directory_arguments.emplace_back(argument);
    }
    // The other styles keep the definition's default separator arguments.
    if (row.style == Style::separator) definition.separator_arguments = {std::string(row.separator)};
    registry.definitions.push_back(std::move(definition));
  }
  return registry;
}

const TerminalDefinition* TerminalRegistry::definition_for_command(std::string_view program) const {
  const auto wanted = final_component(program);
  // Needed before the loop: it dereferences the wanted name, and an absent one would equal the
  // absent component of a definition whose program is empty.
  if (!wanted) return nullptr;
  for (const auto& definition : definitions) {
    // The second test also finds a definition whose own program is stored as a path, such as
    // "/opt/bin/foot" for "foot".
    if (definition.program == *wanted || final_component(definition.program) == wanted) return &definition;
  }
  return nullptr;
}

std::vector<const TerminalDefinition*> TerminalRegistry::desktop_terminals(
    const std::optional<std::string>& desktop) const {
  if (!desktop) return {};
  // Lowered and searched as a substring, so "ubuntu:GNOME" counts as GNOME.
  const std::string name = support::ascii_lowered(*desktop);
  std::vector<KnownTerminal> preferred;
  // The first match decides alone: a value naming both KDE and GNOME gives only Konsole.
  if (name.contains("kde")) {
    preferred = {konsole};
  } else if (name.contains("gnome")) {
    preferred = {gnome_console, gnome_terminal};
  } else if (name.contains("xfce")) {
    preferred = {xfce4_terminal};
  }
  std::vector<const TerminalDefinition*> found;
  for (const auto terminal : preferred) {
    // A preferred terminal without a definition is left out, so the list can be shorter than the
    // preference, or empty.
    if (const auto* definition = definition_of(terminal)) found.push_back(definition);
  }
  return found;
}

std::string TerminalRegistry::label_for_preference(const TerminalPreference& preference) const {
  using P = TerminalPreference;
  if (std::holds_alternative<P::SystemDefault>(preference.kind)) return "System default terminal";
  if (const auto* known = std::get_if<P::Known>(&preference.kind)) {
    // Asks the constant table, so the label does not depend on this registry still holding the
    // terminal.
    const auto name = known_terminal_name(known->terminal);
    return name ? std::string(name->label) : "Terminal";
  }
  if (const auto* id = std::get_if<P::Id>(&preference.kind)) {
    const auto* definition = definition_with_id(id->id);
    // An id without a definition is shown as it was saved.
    return definition ? definition->label : id->id;
  }
  return "Terminal";
}

const TerminalDefinition* TerminalRegistry::definition_with_id(std::string_view id) const {
  const auto found = std::ranges::find(definitions, id, &TerminalDefinition::id);
  return found == definitions.end() ? nullptr : &*found;
}

const TerminalDefinition* TerminalRegistry::definition_of(KnownTerminal terminal) const {
  // Compared as an optional, so a definition with no known terminal never matches.
  const auto found = std::ranges::find(definitions, std::optional(terminal), &TerminalDefinition::known_terminal);
  return found == definitions.end() ? nullptr : &*found;
}

}  // namespace pelmor::terminal
