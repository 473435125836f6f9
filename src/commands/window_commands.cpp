/*
 * Opens, shows and colours the program's windows when the pages ask, and readies the main window.
 * A request to open looks first for a window of that label in this process, then in the other
 * instances, and creates one only when neither has it. The clone window follows the same path and
 * ends in open_sub_window, with its options left in a shared pending slot. The stored theme mode
 * is read on each call that needs a colour, so a window takes the setting of that moment.
 */
#include "window_commands.h"

#include <variant>

#include "commands/window_theme.h"
#include "context/embedded_assets.h"
#include "ipc/command_binding.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "window/sub_windows.h"
#include "window/theme_css.h"
#include "window/theme_injection.h"

namespace pelmor::commands {
namespace {

constexpr std::string_view local_copy_disabled = "localCopy.featureDisabled";

}  // namespace

std::expected<std::nullptr_t, std::string> open_sub_window(AppHandle& app, std::string label, std::string title,
                                                           std::string path, double width, double height,
                                                           bool resizable, bool show_immediately,
                                                           Managed<AppState> state) {
  // Checked before the label is looked up, so a page that is refused also leaves an already open
  // window of that label unraised.
  if (auto page = window::check_sub_window_page(path, context::embedded_assets()); !page) {
    return std::unexpected(std::move(page.error()));
  }
  // One copy of the settings serves both the native colour and the script below, so theme mode and
  // text scale come from the same moment.
  const settings::Settings settings = state.value.settings()->get_settings();
  const window::ThemeFolder folder = app_theme_folder(app);
  const window::WindowColour colour = window_colour(app, settings.theme_mode);

  // An open window keeps its page, title and size: those arguments have no effect here. The
  // results are dropped, so the page gets success even when raising the window fails.
  if (app.window_exists(label)) {
    (void)app.set_window_background(label, colour);
    app.configure_window_text_input(label);
    (void)app.show_window(label);
    (void)app.focus_window(label);
    return nullptr;
  }
  // Asked only after this process's own windows. When another instance has raised its window,
  // nothing is created or registered here.
  if (app.focus_window_in_other_instance(label)) return nullptr;

  const std::string system_theme = system_theme_text(app);
  // The script receives the variables and backgrounds of both the light and the dark theme, along
  // with the system's theme, whichever mode is stored.
  const SubWindowOptions options{.label = label,
                                 .page = path,
                                 .title = std::move(title),
                                 .width = width,
                                 .height = height,
                                 .resizable = resizable,
                                 .show_immediately = show_immediately,
                                 .background = colour,
                                 .initialisation_script = window::initial_theme_injection_script(
                                     system_theme, window::css_variables_for_theme_name(folder, "light"),
                                     window::css_variables_for_theme_name(folder, "dark"), settings.ui_text_scale,
                                     window::background_value_for_theme_name(folder, "light"),
                                     window::background_value_for_theme_name(folder, "dark")),
                                 .links_open_externally = label == window::attributions_window_label};
  if (auto created = app.create_sub_window(options); !created) return std::unexpected(std::move(created.error()));
  // Reached only after a successful creation, so a window that failed to open is not registered.
  app.register_sub_window(label);
  return nullptr;
}

// The colour is set before the window is shown, so it does not appear in its former one first.
// Failures to show or focus are reported; failures to colour or present are not.
std::expected<std::nullptr_t, std::string> show_window(AppHandle& app, std::string label, Managed<AppState> state) {
  const window::WindowColour colour = window_colour(app, state.value.settings()->get_settings().theme_mode);
  // A window closed before the request arrives counts as success, not as an error.
  if (!app.window_exists(label)) return nullptr;
  (void)app.set_window_background(label, colour);
  if (auto shown = app.show_window(label); !shown) return std::unexpected(std::move(shown.error()));
  (void)app.present_window(label);
  if (auto focused = app.focus_window(label); !focused) return std::unexpected(std::move(focused.error()));
  return nullptr;
}

std::expected<std::nullptr_t, std::string> open_clone_window(git::CloneWindowStartupOptions options, AppHandle& app,
                                                             Managed<AppState> state,
                                                             Managed<cli::PendingCloneWindowOptions> pending) {
  const bool local_copy = std::holds_alternative<git::LocalCopyStartupOptions>(options.options);
  // Only a local copy depends on the setting. The refusal comes before the slot is touched, so
  // options waiting there stay as they were.
  if (local_copy && !state.value.settings()->get_settings().enable_local_copy) {
    return std::unexpected(std::string(local_copy_disabled));
  }

  const std::string label(window::clone_window_label);
  if (app.window_exists(label)) {
    // Stored before the event goes out, because the event itself carries only null: a page that
    // reacts to it has to find the new options already in the slot.
    pending.value.options.put(std::move(options));
    app.emit_event("clone-window-options-updated", nullptr);
    (void)app.show_window(label);
    (void)app.focus_window(label);
    return nullptr;
  }
  // The options are still whole here. They are moved into this process's slot only once no other
  // instance has taken them, so none are left behind for a window that opened elsewhere.
  if (app.open_clone_window_in_other_instance(options)) return nullptr;

  // Stored first, so that the page finds them however soon it asks; taken back when no window
  // opened, so that the next clone window does not start with them.
  pending.value.options.put(std::move(options));
  // Page, title and size come from the table of sub windows, which must keep an entry for the
  // clone window's label.
  const window::SubWindowSpec& entry = *window::find_sub_window(label);
  auto opened = open_sub_window(app, label, std::string(entry.title), std::string(entry.path), entry.width,
                                entry.height, entry.resizable, entry.show_immediately, state);
  if (!opened) (void)pending.value.options.take();
  return opened;
}

void prepare_main_window(AppHandle& app, const AppState& state) {
  const settings::ThemeMode mode = state.settings()->get_settings().theme_mode;
  // The toolkit's preference is set first; window_colour then reads the main window's theme to
  // work out the background.
  follow_theme_mode_in_toolkit(app, mode);
  (void)app.set_window_background("main", window_colour(app, mode));
  app.configure_window_text_input("main");
}

std::expected<std::string, std::string> get_system_theme_hint(AppHandle& app) { return system_theme_text(app); }

void register_window_commands(CommandRegistry& registry) {
  registry.add(bind_command("open_sub_window", open_sub_window));
  registry.add(bind_command("show_window", show_window));
  registry.add(bind_command("open_clone_window", open_clone_window));
  registry.add(bind_command("get_system_theme_hint", get_system_theme_hint));
}

}  // namespace pelmor::commands
