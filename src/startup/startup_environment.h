#pragma once
// The environment changes of start-up, made before the toolkit, the web engine or any other thread
// starts, since those read the variables once when they initialise.

#include <expected>
#include <string>

namespace pelmor::startup {

// Removes the variables that would point git at another repository (repository_environment.h) and
// cleans XDG_DATA_DIRS; then, outside a Flatpak sandbox (FLATPAK_ID absent), applies the graphics
// environment and writes its line to standard error. Fails only when a variable cannot be set.
std::expected<void, std::string> prepare_process_environment();

}  // namespace pelmor::startup
