/*
 * Offers the places where a repository's folder can be opened and opens it in the one chosen. Both
 * commands read the terminal choice from the settings at the moment of the call, so a changed
 * setting counts from the next request. Opening checks the path first, then starts the file
 * manager or a terminal, and reports success in the same record that git operations use.
 */
#include "commands/repository_open_commands.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/app_state.h"
#include "git/git_program.h"
#include "git/records/operation_results.h"
#include "git/records/repo_open_locations.h"
#include "ipc/command_binding.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"
#include "terminal/terminal_launcher.h"
#include "terminal/terminal_registry.h"

namespace pelmor::commands {

namespace {

namespace fs = std::filesystem;
using git::RepoOpenLocation;
using git::RepoOpenLocationKind;

// Serves as the entry's label, its fallback and part of the success message, so the three agree.
constexpr std::string_view file_manager_label = "File Manager";
constexpr std::string_view terminal_label = "Terminal";

terminal::TerminalPreference preference_of(const settings::Settings& settings) {
  return linux_terminal_preference(settings.linux_terminal_emulator, settings.linux_terminal_custom_command);
}

// Builds the success reply for both ways of opening. The path is decoded for display: bytes that
// are not valid UTF-8 are replaced, so this text may not name the folder on disk.
git::OperationResult opened(std::string message, const fs::path& folder) {
  return {.message = std::move(message),
          .output = std::nullopt,
          .repo_path = support::decode_utf8_lossy(folder.native()),
          .backend_used = std::string(git::cli_backend_label),
          .interpreted_error = std::nullopt};
}

// Nothing is probed: the terminal is listed even where none is installed.
std::expected<std::vector<RepoOpenLocation>, std::string> get_repo_open_locations(Managed<AppState> state) {
  const auto preference = preference_of(state.value.settings()->get_settings());
  const auto registry = terminal::TerminalRegistry::with_known_terminals();
  return std::vector<RepoOpenLocation>{
      {.kind = RepoOpenLocationKind::file_explorer,
       .label = std::string(file_manager_label),
       .fallback_label = std::string(file_manager_label),
       .icon_data_url = std::nullopt},
      {.kind = RepoOpenLocationKind::terminal,
       .label = registry.label_for_preference(preference),
       .fallback_label = std::string(terminal_label),
       .icon_data_url = std::nullopt},
  };
}

std::expected<git::OperationResult, std::string> open_repo_location(std::string repo_path, RepoOpenLocationKind kind,
                                                                    AppHandle& app, Managed<AppState> state) {
  // The folder keeps its bytes: it reaches the opener and the terminal as it is on disk.
  const fs::path folder(std::string(support::trim_white_space(repo_path)));
  // Catches a path of nothing but white space, which the trim has turned into an empty one.
  if (folder.empty()) return std::unexpected(std::string("Repository path cannot be empty"));
  std::error_code error;
  // The overload with an error code does not throw: a missing path or one that cannot be examined
  // gives false and gets the same refusal as a file. A symbolic link to a folder passes.
  if (!fs::is_directory(folder, error)) {
    return std::unexpected(std::string("Repository path must be an existing directory"));
  }
  switch (kind) {
    case RepoOpenLocationKind::file_explorer: {
      auto shown = app.open_folder_with_default_handler(folder);
      if (!shown) return std::unexpected("Failed to open file manager: " + shown.error());
      return opened("Opened repository in " + std::string(file_manager_label), folder);
    }
    case RepoOpenLocationKind::terminal: {
      terminal::TerminalLauncher launcher;
      // The folder and the preference must be set before spawn, which uses what the launcher
      // holds.
      launcher.working_dir(folder).preference(preference_of(state.value.settings()->get_settings()));
      auto started = launcher.spawn();
      if (!started) return std::unexpected(terminal::display_text(started.error()));
      return opened("Opened repository in Terminal", folder);
    }
    // Leaves the switch for the refusal below. The folder checks come first, so a bad path is
    // reported before the unsupported kind.
    case RepoOpenLocationKind::git_bash:
      break;
  }
  return std::unexpected(std::string("Git Bash is only available on Windows"));
}

}  // namespace

// The match is exact and case-sensitive. "auto" gives Auto; "custom" with "foot -e" gives Custom
// holding "foot -e"; "kitty" gives Id holding "kitty", and so would "Auto" give an Id. The custom
// command is ignored unless the emulator is "custom", and an unknown id is not refused here.
terminal::TerminalPreference linux_terminal_preference(std::string_view emulator, std::string_view custom_command) {
  using P = terminal::TerminalPreference;
  if (emulator == "auto") return {P::Auto{}};
  if (emulator == "custom") return {P::Custom{std::string(custom_command)}};
  return {P::Id{std::string(emulator)}};
}

void register_repository_open_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_repo_open_locations", get_repo_open_locations));
  registry.add(bind_command("open_repo_location", open_repo_location));
}

}  // namespace pelmor::commands
