#include "commands/configuration_setup.h"

namespace pelmor::commands {

void load_configuration_folder(AppState& state, const std::filesystem::path& folder,
                               const ai::ChatGptAccountsFactory& accounts) {
  state.ai->initialise_chatgpt(folder / "ai-chatgpt", accounts);
  state.git->initialise_config(folder / "config.toml");
  state.ai->load_structured_output_modes(state.git->get_settings().extensions.ai.structured_output_modes);
}

}  // namespace pelmor::commands
