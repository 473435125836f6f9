/*
 * Lets the settings window read and change which outside programs are used. The Git path is the
 * one choice kept in this program's own settings, so its setter alone needs the application state;
 * the other setters hand over to functions that work on Git's global configuration. The setters
 * that take free text check its length before anything else happens, and the first failure ends
 * the command with its text as the reply.
 */
#include "commands/program_choice_commands.h"

#include <fmt/format.h>

#include <utility>

#include "git/cli/global_config.h"
#include "git/cli/global_default_branch.h"
#include "git/cli/global_diff_tool.h"
#include "git/cli/gpg_program.h"
#include "git/cli/tool_availability.h"
#include "git/git_program.h"
#include "settings/settings.h"
#include "settings/settings_limits.h"
#include "settings/settings_store.h"
#include "terminal/terminal_launcher.h"

namespace pelmor::commands {

// Runs three steps in order: length, check on disk, store. Each step returns early on failure, so
// the saved path stays as it was until both checks have passed.
std::expected<settings::Settings, std::string> set_git_executable_path(std::string git_executable_path,
                                                                       Managed<AppState> state) {
  // Before the path is looked at on the disk.
  if (auto fits = settings::check_text_length("The Git program path", git_executable_path, settings::path_text_limit);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  auto checked = git::checked_git_executable_path(git_executable_path);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Stores the path that the check returned, not the text the page sent, because cleaning may have
  // changed it. The reply is the settings record that the page then shows.
  return state.value.settings()->set_git_executable_path(std::move(*checked));
}

std::expected<std::string, std::string> get_active_git_executable_path() {
  return git::resolve_active_git_executable_path();
}

std::expected<std::string, std::string> get_active_git_version() { return git::git_version_string(); }

std::expected<git::OperationResult, std::string> set_global_gpg_program(std::string gpg_program) {
  if (auto fits = settings::check_text_length("The GPG program", gpg_program, settings::path_text_limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  return git::set_global_gpg_program(gpg_program);
}

// The reply has three outcomes: a value, null, or an error text. Callers must keep null apart from
// a failure.
std::expected<std::optional<std::string>, std::string> get_global_gpg_program() {
  return git::git_config_global_get("gpg.program");
}

// The parameter stays in the signature though its name is commented out, since the binding takes
// the command's arguments from the function's parameters.
std::expected<git::OperationResult, std::string> set_global_diff_tool(git::ExternalDiffTool tool,
                                                                      std::optional<std::string> /*tool_path*/) {
  return git::set_global_diff_tool(tool);
}

std::expected<git::ExternalDiffTool, std::string> get_global_diff_tool() { return git::get_global_diff_tool(); }

std::expected<std::nullptr_t, std::string> get_global_diff_tool_path(git::ExternalDiffTool /*tool*/) { return nullptr; }

// A missing tool is a successful reply that carries a sentence; the error side of the result is
// not used for it.
std::expected<std::optional<std::string>, std::string> get_diff_tool_problem(git::ExternalDiffTool tool) {
  using enum git::ExternalDiffTool;
  // The editors run by the command this program gives them; git's own tools are asked of git.
  const auto editor = [](std::string_view name, std::string_view program) -> std::optional<std::string> {
    if (terminal::command_available(program)) return std::nullopt;
    // For vs_code with no `code` on the search path this gives: The diff tool 'vscode' is not
    // installed: its program 'code' is not on the search path.
    return fmt::format("The diff tool '{}' is not installed: its program '{}' is not on the search path.", name,
                       program);
  };
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a tool is added to the enum.
  switch (tool) {
    case vs_code:
      return editor("vscode", "code");
    case vs_codium:
      return editor("vscodium", "codium");
    case meld:
      return git::tool_unavailable({}, "meld", false);
    case kompare:
      return git::tool_unavailable({}, "kompare", false);
    // No check is made for these two, so they leave the switch and answer null, which the page
    // must not read as proof that the tool is present.
    case win_merge:
    case other:
      break;
  }
  return std::nullopt;
}

// Uses the identifier limit where the program settings above use the path limit, as a branch name
// is not a path.
std::expected<git::OperationResult, std::string> set_global_default_branch(std::string default_branch) {
  if (auto fits = settings::check_text_length("The default branch", default_branch, settings::identifier_text_limit);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  return git::set_global_default_branch(default_branch);
}

std::expected<std::optional<std::string>, std::string> get_global_default_branch() {
  return git::git_config_global_get("init.defaultBranch");
}

// The registry of known terminals is built anew on each call, so nothing is kept between two
// requests.
std::expected<std::vector<terminal::LinuxTerminalOption>, std::string> get_linux_terminal_options() {
  return terminal::linux_terminal_options(terminal::TerminalRegistry::with_known_terminals());
}

void register_program_choice_commands(CommandRegistry& registry) {
  registry.add(bind_command("set_git_executable_path", set_git_executable_path));
  registry.add(bind_command("get_active_git_executable_path", get_active_git_executable_path));
  registry.add(bind_command("get_active_git_version", get_active_git_version));
  registry.add(bind_command("set_global_gpg_program", set_global_gpg_program));
  registry.add(bind_command("get_global_gpg_program", get_global_gpg_program));
  // The path getter answers the same value: the page shows it as the program's path.
  registry.add(bind_command("get_global_gpg_program_path", get_global_gpg_program));
  registry.add(bind_command("set_global_diff_tool", set_global_diff_tool));
  registry.add(bind_command("get_global_diff_tool", get_global_diff_tool));
  registry.add(bind_command("get_global_diff_tool_path", get_global_diff_tool_path));
  registry.add(bind_command("get_diff_tool_problem", get_diff_tool_problem));
  registry.add(bind_command("set_global_default_branch", set_global_default_branch));
  registry.add(bind_command("get_global_default_branch", get_global_default_branch));
  registry.add(bind_command("get_linux_terminal_options", get_linux_terminal_options));
}

}  // namespace pelmor::commands
