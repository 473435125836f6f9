#pragma once
// The themes as the pages reach them: both themes read from their files, and the user's choice of
// appearance, which also recolours every open window. Both run on the main thread.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"

namespace pelmor::commands {

// {light, dark}, each theme read afresh from its file (a missing file is created, an unusable one
// gives the built-in theme).
std::expected<nlohmann::ordered_json, std::string> get_theme_bundle(AppHandle& app);

// Stores the mode and gives the main window and every open secondary window its background
// colour; a window that refuses the colour is passed over. Answers the whole settings record.
std::expected<settings::Settings, std::string> set_theme_mode(settings::ThemeMode mode, Managed<AppState> state,
                                                              AppHandle& app);

void register_theme_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
