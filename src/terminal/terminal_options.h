#pragma once
// The terminal choices the settings window offers: the automatic choice, every known terminal,
// and the user's own command line. The list is the same whatever is installed.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/json_record.h"
#include "terminal/terminal_registry.h"

namespace pelmor::terminal {

// One choice: `id` is what the linuxTerminalEmulator setting stores, `label` what is shown.
struct LinuxTerminalOption {
  std::string id;
  std::string label;
};

// "auto" first, then the registry's definitions in its order, "custom" last; the two ends are
// labelled as the registry labels those preferences.
std::vector<LinuxTerminalOption> linux_terminal_options(const TerminalRegistry& registry);

constexpr auto json_description(std::type_identity<LinuxTerminalOption>) {
  using R = LinuxTerminalOption;
  using support::field;
  return support::record<R>("LinuxTerminalOption", field("id", &R::id), field("label", &R::label));
}

}  // namespace pelmor::terminal
