#include "window_commands.h"

namespace pelmor::commands {

CommandResult show_window(CommandCall& call) {
  auto label = call.payload.find("label");
  if (label == call.payload.end()) return std::unexpected(missing_argument_text("show_window", "label"));
  if (!label->is_string()) {
    return std::unexpected("invalid args `label` for command `show_window`: expected a string");
  }
  auto shown = call.app.show_window(label->get_ref<const std::string&>());
  if (!shown) return std::unexpected(shown.error());
  return nullptr;
}

void register_window_commands(CommandRegistry& registry) {
  registry.add({"show_window", CommandMode::synchronous, show_window});
}

}  // namespace pelmor::commands
