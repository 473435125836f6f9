/*
 * Loads the configuration from one folder into the application state and answers a question from
 * the settings held there.
 */
#include "commands/configuration_setup.h"

#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

void load_configuration_folder(AppState& state, const std::filesystem::path& folder,
                               const ai::ChatGptAccountsFactory& accounts) {
  state.ai->initialise_chatgpt(folder / "ai-chatgpt", accounts);
  state.settings()->initialise_config(folder / "config.toml");
  // Reads the modes back from the settings store, so running it before the line above would pass
  // on whatever the store held earlier.
  state.ai->load_structured_output_modes(state.settings()->get_settings().extensions.ai.structured_output_modes);
}

void reload_configuration_file(AppState& state, const std::filesystem::path& folder) {
  state.settings()->initialise_config(folder / "config.toml");
}

bool local_copy_enabled(const AppState& state) { return state.settings()->get_settings().enable_local_copy; }

}  // namespace pelmor::commands
