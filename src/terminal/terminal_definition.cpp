/*
 * Turns a terminal's definition, a folder and an optional command into the program and arguments
 * to start. Working-directory templates come first, then the separator if the style has one, then
 * the command; a shell-wrapper definition takes its own path instead. Each piece stays a separate
 * argument, so spaces in folder names need no quoting.
 */
#include "terminal/terminal_definition.h"

#include <utility>

namespace pelmor::terminal {

namespace {

constexpr std::string_view path_placeholder = "{path}";

void append_command(std::vector<std::string>& arguments, const LaunchCommand& launch) {
  arguments.push_back(launch.program);
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
}

}  // namespace

TerminalDefinition TerminalDefinition::make(std::string id, std::string label, std::string program) {
  return {.id = std::move(id), .label = std::move(label), .program = std::move(program)};
}

// Consumes the definition it is called on, so it must be a temporary or moved from; the style and
// the separator are set together because command() reads the separator only for that style.
TerminalDefinition TerminalDefinition::launch_command_separator(std::string separator) && {
  launch_command_style = LaunchCommandStyle::separator;
  separator_arguments = {std::move(separator)};
  return std::move(*this);
}

std::string render_terminal_arg(std::string_view template_text, std::string_view folder_text) {
  std::string rendered;
  for (std::size_t at = template_text.find(path_placeholder); at != std::string_view::npos;
       at = template_text.find(path_placeholder)) {
    rendered.append(template_text.substr(0, at)).append(folder_text);
    // Only the rest of the template is searched again, so a folder whose own name contains
    // "{path}" is not expanded a second time.
    template_text.remove_prefix(at + path_placeholder.size());
  }
  rendered.append(template_text);
  return rendered;
}

std::expected<ResolvedLaunch, LaunchError> TerminalDefinition::command(
    const std::filesystem::path& folder, const std::optional<LaunchCommand>& launch) const {
  // The folder's own bytes: a terminal told a repaired name would open in a folder that does not exist.
  const std::string& folder_text = folder.native();
  ResolvedLaunch resolved{.label = label, .program = program, .arguments = {}};
  if (shell_wrapper) {
    const std::string_view script = launch ? shell_wrapper_command_script : shell_wrapper_script;
    // The second "sh" becomes $0 and the folder $1. For `ls -l` in /a the script gets /a, ls, -l;
    // its `shift` drops /a, leaving the command as "$@".
    resolved.arguments = {"-e", "sh", "-lc", std::string(script), "sh", folder_text};
    if (launch) append_command(resolved.arguments, *launch);
    // Returns before the style check: a wrapped terminal takes a command whatever its style.
    return resolved;
  }
  if (launch && launch_command_style == LaunchCommandStyle::no_command) {
    return std::unexpected(LaunchError{.kind = LaunchErrorKind::structured_launch_unsupported, .label = label});
  }
  for (const auto& argument : working_directory_arguments) {
    resolved.arguments.push_back(render_terminal_arg(argument, folder_text));
  }
  if (!launch) return resolved;
  if (launch_command_style == LaunchCommandStyle::separator) {
    for (const auto& argument : separator_arguments) {
      resolved.arguments.push_back(render_terminal_arg(argument, folder_text));
    }
  }
  append_command(resolved.arguments, *launch);
  return resolved;
}

}  // namespace pelmor::terminal
