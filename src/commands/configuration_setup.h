#pragma once
// The set-up steps that read the configuration folder, in the order the AI state relies on: the
// ChatGPT account store first, then config.toml, then the structured-output modes it keeps.

#include <filesystem>

#include "ai/ai_extension_state.h"
#include "commands/app_state.h"

namespace pelmor::commands {

// `accounts` makes the account manager over "ai-chatgpt" in `folder`; without one the account slot
// stays empty and ChatGPT profiles ask for a sign-in.
void load_configuration_folder(AppState& state, const std::filesystem::path& folder,
                               const ai::ChatGptAccountsFactory& accounts);

// Reads config.toml in `folder` again, as another instance has changed it.
void reload_configuration_file(AppState& state, const std::filesystem::path& folder);

// Whether the settings in force allow local copies.
bool local_copy_enabled(const AppState& state);

}  // namespace pelmor::commands
