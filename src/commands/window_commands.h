#pragma once
// The secondary windows: opening one (once per label, across the running instances), showing a
// window once its page has rendered, and the clone window with its options; and the system theme
// the pages start in.

#include <cstddef>
#include <expected>
#include <string>

#include "app_state.h"
#include "cli/startup_slots.h"
#include "git/records/clone_requests.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// open_sub_window: raises the window of that label when this instance or another one has it open;
// otherwise creates it, themed before its page runs, centred over the main window, and shown at
// once only when asked. The page must be one of the embedded front end's.
std::expected<std::nullptr_t, std::string> open_sub_window(AppHandle& app, std::string label, std::string title,
                                                           std::string path, double width, double height,
                                                           bool resizable, bool show_immediately,
                                                           Managed<AppState> state);

// show_window {label}: recolours, shows and focuses the window; nothing for a label not open.
std::expected<std::nullptr_t, std::string> show_window(AppHandle& app, std::string label, Managed<AppState> state);

// open_clone_window {options}: hands the options to the clone window, opening it when no instance
// has it open. A local copy is refused while the local copy workflow is off.
std::expected<std::nullptr_t, std::string> open_clone_window(git::CloneWindowStartupOptions options, AppHandle& app,
                                                             Managed<AppState> state,
                                                             Managed<cli::PendingCloneWindowOptions> pending);

// The main window's background for the stored theme mode, and its text input.
void prepare_main_window(AppHandle& app, const AppState& state);

// "dark" or "light", as the system theme of the windows is worked out.
std::expected<std::string, std::string> get_system_theme_hint(AppHandle& app);

void register_window_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
