/*
 * Decides which terminal to start for a folder and starts it. The setters fill in the launcher,
 * resolve() picks a path by the saved preference and gives a program with its arguments or an
 * error, and spawn() resolves and then starts the result detached. The automatic choice tries
 * several sources in turn, while a named terminal or a custom line is never replaced by another.
 * The environment's hints are read at default construction, but PATH is read at each lookup.
 */
#include "terminal/terminal_launcher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "support/process_runner.h"
#include "support/utf8_decoder.h"
#include "terminal/command_spec.h"

namespace pelmor::terminal {

namespace {

constexpr std::string_view xdg_terminal_program = "xdg-terminal-exec";
constexpr std::string_view fallback_program = "x-terminal-emulator";
constexpr std::string_view generic_label = "Terminal";

// A value that is not valid UTF-8 counts as unset. The text is copied because a later change to
// the environment may invalidate getenv's pointer.
std::optional<std::string> utf8_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !support::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool executable_file(const std::string& path) {
  struct stat status{};
  // stat follows symbolic links, so a link to a program counts. Folders carry execute bits too,
  // hence the regular-file test. Any one of the three bits is enough: 0755 & 0111 is nonzero, 0644
  // & 0111 is 0.
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0;
}

LaunchError structured_launch_unsupported(std::string_view label) {
  return {.kind = LaunchErrorKind::structured_launch_unsupported, .label = std::string(label)};
}

}  // namespace

TerminalEnvironment TerminalEnvironment::from_process() {
  return {.terminal = utf8_variable("TERMINAL"), .desktop = utf8_variable("XDG_CURRENT_DESKTOP")};
}

bool command_available(std::string_view program) {
  // A name with a slash is a path and skips the PATH search.
  if (program.contains('/')) return executable_file(std::string(program));
  const char* search_path = std::getenv("PATH");
  if (!search_path) return false;
  std::string_view entries(search_path);
  while (true) {
    const std::size_t colon = entries.find(':');
    // Without a colon left, substr takes the whole rest. "/usr/bin::/bin" gives "/usr/bin", "" and
    // "/bin" in turn.
    const std::string_view entry = entries.substr(0, colon);
    // An empty entry is the current folder, as the program's own lookup takes it.
    const std::string candidate =
        entry.empty() ? std::string(program) : std::string(entry) + "/" + std::string(program);
    if (executable_file(candidate)) return true;
    // Tested after the lookup, so that the last entry is tried too.
    if (colon == std::string_view::npos) return false;
    entries.remove_prefix(colon + 1);
  }
}

ResolvedLaunch xdg_terminal_command(const std::filesystem::path& folder, const std::optional<LaunchCommand>& launch) {
  // The folder is joined to "--dir=" as one argument, so spaces in it do no harm; "--" then
  // divides the options from the command.
  ResolvedLaunch resolved{.label = std::string(generic_label),
                          .program = std::string(xdg_terminal_program),
                          .arguments = {"--dir=" + folder.native()}};
  if (launch) {
    resolved.arguments.emplace_back("--");
    resolved.arguments.push_back(launch->program);
    resolved.arguments.insert(resolved.arguments.end(), launch->arguments.begin(), launch->arguments.end());
  }
  return resolved;
}

std::expected<ResolvedLaunch, LaunchError> custom_terminal_command(std::string_view command_line,
                                                                   const std::filesystem::path& folder,
                                                                   const std::optional<LaunchCommand>& launch) {
  // A custom line has no defined place for a command, so it is refused before the line is even
  // split.
  if (launch) return std::unexpected(structured_launch_unsupported(generic_label));
  auto words = split_command_spec(command_line);
  if (!words) return std::unexpected(std::move(words.error()));
  // A blank line splits without error into no words; checking here also keeps front() valid below.
  if (words->empty()) return std::unexpected(LaunchError{.kind = LaunchErrorKind::empty_custom_command});
  const std::string& folder_text = folder.native();
  // The first word is used as it stands: "{path}" is replaced in the arguments only.
  ResolvedLaunch resolved{.label = std::string(generic_label), .program = std::move(words->front()), .arguments = {}};
  for (auto word = words->begin() + 1; word != words->end(); ++word) {
    // Replacement happens after splitting, so `foot -D {path}` in "/my dir" gives the two
    // arguments "-D" and "/my dir".
    resolved.arguments.push_back(render_terminal_arg(*word, folder_text));
  }
  return resolved;
}

TerminalLauncher::TerminalLauncher() : environment_(TerminalEnvironment::from_process()) {}

// Like the other setters, returns the launcher itself so that calls can be chained.
TerminalLauncher& TerminalLauncher::working_dir(std::filesystem::path folder) {
  working_directory_ = std::move(folder);
  return *this;
}

TerminalLauncher& TerminalLauncher::registry(TerminalRegistry registry) {
  registry_ = std::move(registry);
  return *this;
}

TerminalLauncher& TerminalLauncher::preference(TerminalPreference preference) {
  preference_ = std::move(preference);
  return *this;
}

TerminalLauncher& TerminalLauncher::launch_command(LaunchCommand command) {
  launch_command_ = std::move(command);
  return *this;
}

// Without a folder set, the process's current one is used.
std::filesystem::path TerminalLauncher::folder() const { return working_directory_.value_or("."); }

// Tests the preference's alternatives one by one. Only Auto searches for a substitute; the others
// either give the terminal they name or an error.
std::expected<ResolvedLaunch, LaunchError> TerminalLauncher::resolve() const {
  using P = TerminalPreference;
  const auto& kind = preference_.kind;
  if (std::holds_alternative<P::Auto>(kind)) return resolve_auto();
  if (std::holds_alternative<P::SystemDefault>(kind)) return resolve_system_default();
  if (const auto* known = std::get_if<P::Known>(&kind)) {
    // The name supplies the label and program for the error when the registry has no definition of
    // this terminal.
    const auto name = known_terminal_name(known->terminal);
    if (!name) return std::unexpected(LaunchError{.kind = LaunchErrorKind::unsupported_preference});
    return resolve_definition(registry_.definition_of(known->terminal), name->label, name->program);
  }
  if (const auto* id = std::get_if<P::Id>(&kind))
    return resolve_definition(registry_.definition_with_id(id->id), id->id, id->id);
  if (const auto* custom = std::get_if<P::Custom>(&kind)) {
    // Availability is not checked here, so a missing program comes to light only when it is
    // started.
    return custom_terminal_command(custom->command_line, folder(), launch_command_);
  }
  // The Unsupported alternative ends here.
  return std::unexpected(LaunchError{.kind = LaunchErrorKind::unsupported_preference});
}

// A named terminal, or the one the registry lacks: no other terminal stands in for it.
std::expected<ResolvedLaunch, LaunchError> TerminalLauncher::resolve_definition(
    const TerminalDefinition* definition, std::string_view missing_label, std::string_view missing_program) const {
  // `definition` may be null: then the caller's label and program describe what is missing.
  if (definition && command_available(definition->program)) return definition->command(folder(), launch_command_);
  if (definition) {
    return std::unexpected(
        LaunchError{.kind = LaunchErrorKind::not_found, .label = definition->label, .command = definition->program});
  }
  return std::unexpected(LaunchError{.kind = LaunchErrorKind::not_found,
                                     .label = std::string(missing_label),
                                     .command = std::string(missing_program)});
}

// The order is TERMINAL, xdg-terminal-exec, the desktop's terminals, the registry in its own
// order, and last x-terminal-emulator. The first usable one settles the result, even when its
// definition answers that it cannot take a command.
std::expected<ResolvedLaunch, LaunchError> TerminalLauncher::resolve_auto() const {
  // A TERMINAL that cannot be used is passed over without a word: it is a hint, not a choice.
  bool terminal_cannot_take_command = false;
  if (environment_.terminal) {
    auto words = split_command_spec(*environment_.terminal);
    if (words && !words->empty()) {
      const std::string& program = words->front();
      // A program the registry knows is started by its definition, which knows how to pass the
      // folder and a command; further words in TERMINAL are then not used.
      if (const auto* definition = registry_.definition_for_command(program)) {
        if (command_available(definition->program)) return definition->command(folder(), launch_command_);
      } else if (command_available(program)) {
        if (!launch_command_) {
          // The words are passed on unchanged, without "{path}" replacement; the folder reaches
          // this program as the working directory that spawn() sets.
          return ResolvedLaunch{.label = std::string(generic_label),
                                .program = program,
                                .arguments = std::vector<std::string>(words->begin() + 1, words->end())};
        }
        // Remembered while the search goes on, so that if nothing else turns up the error says the
        // command was the obstacle and not that no terminal exists.
        terminal_cannot_take_command = true;
      }
    }
  }
  if (command_available(xdg_terminal_program)) return xdg_terminal_command(folder(), launch_command_);
  for (const auto* definition : registry_.desktop_terminals(environment_.desktop)) {
    if (command_available(definition->program)) return definition->command(folder(), launch_command_);
  }
  for (const auto& definition : registry_.definitions) {
    if (command_available(definition.program)) return definition.command(folder(), launch_command_);
  }
  if (command_available(fallback_program)) {
    // The fallback gets no arguments at all, so there is no way to hand it a command.
    if (launch_command_) return std::unexpected(structured_launch_unsupported(generic_label));
    return ResolvedLaunch{
        .label = std::string(generic_label), .program = std::string(fallback_program), .arguments = {}};
  }
  if (terminal_cannot_take_command) return std::unexpected(structured_launch_unsupported(generic_label));
  return std::unexpected(LaunchError{.kind = LaunchErrorKind::no_terminal_found});
}

// Asks only the two system helpers and leaves the registry and TERMINAL aside.
std::expected<ResolvedLaunch, LaunchError> TerminalLauncher::resolve_system_default() const {
  if (command_available(xdg_terminal_program)) return xdg_terminal_command(folder(), launch_command_);
  if (command_available(fallback_program)) {
    if (launch_command_) {
      return std::unexpected(
          structured_launch_unsupported("x-terminal-emulator (use xdg-terminal-exec to run commands)"));
    }
    return ResolvedLaunch{
        .label = "System default terminal", .program = std::string(fallback_program), .arguments = {}};
  }
  // Here too the label carries the advice: display_text adds " was not found on PATH" after it and
  // does not show `command`.
  return std::unexpected(LaunchError{
      .kind = LaunchErrorKind::not_found,
      .label = launch_command_ ? "System default terminal helper (install xdg-terminal-exec to run commands)"
                               : "System default terminal helper (install xdg-terminal-exec or x-terminal-emulator)",
      .command = std::string(xdg_terminal_program)});
}

std::expected<void, LaunchError> TerminalLauncher::spawn() const {
  auto resolved = resolve();
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The program is the first element of argv and its arguments follow. The folder is also the
  // working directory, which matters for terminals whose arguments do not name it.
  support::ProcessOptions options{.argv = {resolved->program}, .working_directory = folder()};
  options.argv.insert(options.argv.end(), resolved->arguments.begin(), resolved->arguments.end());
  auto started = support::spawn_detached(options, resolved->label);
  if (!started) {
    // Keeps the resolved label beside the system's text, giving "Failed to open <label>: <text>".
    return std::unexpected(LaunchError{
        .kind = LaunchErrorKind::spawn_failed, .label = resolved->label, .message = started.error().message});
  }
  return {};
}

}  // namespace pelmor::terminal
