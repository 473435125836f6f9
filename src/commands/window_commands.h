#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "app_state.h"
#include "command_registry.h"

namespace pelmor::commands {

// show_window {label}: shows and focuses the window of that label.
std::expected<std::nullptr_t, std::string> show_window(AppHandle& app, std::string label, Managed<AppState> state);

void register_window_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
