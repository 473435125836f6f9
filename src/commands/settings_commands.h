#pragma once
// The application settings as the pages read and change them: get_settings, one setter per value
// (each stores, normalises, writes config.toml and answers the whole record), and where the
// configuration file lives. The setters run on the command pool, one window's one after another,
// so that a save, however long the file, never holds the main thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app_state.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

std::expected<settings::Settings, std::string> get_settings(Managed<AppState> state);
std::expected<std::optional<std::string>, std::string> get_config_file_path(Managed<AppState> state);
// The folder of the configuration file.
std::expected<std::optional<std::string>, std::string> get_config_folder_path(Managed<AppState> state);
// The configuration file whose values could not be read, and why; null when they were.
std::expected<std::optional<settings::UnreadConfig>, std::string> get_unread_config(Managed<AppState> state);

// Stores the terminal's id: a known terminal's display name or id becomes its id, blank "auto".
std::expected<settings::Settings, std::string> set_linux_terminal_emulator(std::string value, Managed<AppState> state);
// The avatar service takes the choice first: a real change forgets the avatars found so far.
std::expected<settings::Settings, std::string> set_try_platform_first(bool value, Managed<AppState> state);
std::expected<settings::Settings, std::string> set_avatar_provider(settings::AvatarProviderMode value,
                                                                   Managed<AppState> state);
std::expected<settings::Settings, std::string> set_panel_layout(std::uint32_t left_pane_width,
                                                                std::uint32_t right_pane_width,
                                                                Managed<AppState> state);

// The avatar service takes the stored choices; for the start, once the settings are loaded.
void apply_avatar_settings(AppState& state);

void register_settings_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
