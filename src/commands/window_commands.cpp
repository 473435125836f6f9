#include "window_commands.h"

#include "command_binding.h"

namespace pelmor::commands {

std::expected<std::nullptr_t, std::string> show_window(AppHandle& app, std::string label, Managed<AppState>) {
  auto shown = app.show_window(label);
  if (!shown) return std::unexpected(shown.error());
  return nullptr;
}

void register_window_commands(CommandRegistry& registry) { registry.add(bind_command("show_window", show_window)); }

}  // namespace pelmor::commands
