/*
 * Turns the program's arguments into a CliOutcome: text to print, an error to show, or a run with
 * an optional startup action. parse_cli builds a CLI11 parser from the command definition, and the
 * parser's callbacks fill one Matches while it runs. Only after a successful parse does outcome_of
 * read Matches and choose the action. Matches has to stay in place and outlive the parser, because
 * the callbacks hold references to it.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "cli/cli_actions.h"
#include "cli/cli_definition.h"
#include "cli/completion_script.h"
#include "support/utf8_decoder.h"

namespace pelmor::cli {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// What the parser matched: the subcommand, the values by key and the flags given. The top level
// and the subcommand keep their values apart: both have a PATH, and the subcommand's is the one
// that counts once a subcommand is given.
struct Matches {
  std::string subcommand;
  Values top_level_values;
  Values values;
  std::set<std::string, std::less<>> flags;

  static std::optional<std::string> lookup(const Values& from, std::string_view key) {
    auto found = from.find(key);
    return found == from.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<std::string> value(std::string_view key) const { return lookup(values, key); }
  std::optional<std::string> top_level(std::string_view key) const { return lookup(top_level_values, key); }
  bool flag(std::string_view key) const { return flags.contains(key); }
};

// CLI11 takes an empty string from a validator as success and any other text as the error message.
const CLI::Validator utf8_text(
    [](std::string& value) {
      return support::is_valid_utf8(value) ? std::string{} : std::string("invalid UTF-8 in ") + value;
    },
    "");

std::string option_name(const Argument& argument) {
  if (argument.kind == ArgumentKind::positional) return std::string(argument.value_name);
  return "--" + std::string(argument.key);
}

// Adds the arguments to one command of the parser; values land in `values`, flags in `matches`.
void add_arguments(CLI::App& app, std::span<const Argument> arguments, Matches& matches, Values& values) {
  // Options are gathered by key first and linked in a second pass, since a conflict may name an
  // argument declared later. A conflict must name a key from the same list, or at() throws.
  std::map<std::string_view, CLI::Option*> added;
  for (const Argument& argument : arguments) {
    const std::string key(argument.key);
    CLI::Option* option = nullptr;
    if (argument.kind == ArgumentKind::flag) {
      // The key is captured by value because it is local to this turn of the loop, whereas the
      // callback runs later, during parsing.
      option = app.add_flag_callback(
          option_name(argument), [&matches, key] { matches.flags.insert(key); }, std::string(argument.description));
    } else {
      option = app.add_option_function<std::string>(
          option_name(argument), [&values, key](const std::string& value) { values[key] = value; },
          std::string(argument.description));
      option->type_name(argument.kind == ArgumentKind::option ? std::string(argument.value_name) : std::string{});
      if (argument.type == ValueType::text) option->check(utf8_text);
      if (argument.type == ValueType::choice) {
        option->check(CLI::IsMember(std::vector<std::string>(argument.choices.begin(), argument.choices.end())));
      }
      if (argument.required) option->required();
    }
    added[argument.key] = option;
  }
  for (const Argument& argument : arguments) {
    if (!argument.conflicts_with.empty()) added.at(argument.key)->excludes(added.at(argument.conflicts_with));
  }
}

// The parser built from the definition.
std::unique_ptr<CLI::App> build_parser(const CommandLine& definition, std::string program_name, Matches& matches) {
  auto app = std::make_unique<CLI::App>(std::string(definition.about), std::move(program_name));
  app->set_version_flag("-V,--version", std::string(definition.name) + " " + std::string(definition.version));
  add_arguments(*app, definition.arguments, matches, matches.top_level_values);
  // Global arguments are added again to each subcommand, so they are accepted after its name as
  // well. Flags from both places land in the one set, so "--new-window open x" and "open
  // --new-window x" have the same effect.
  std::vector<Argument> globals;
  for (const Argument& argument : definition.arguments) {
    if (argument.global) globals.push_back(argument);
  }
  for (const Subcommand& subcommand : definition.subcommands) {
    CLI::App* command = app->add_subcommand(std::string(subcommand.name), std::string(subcommand.description));
    // An empty group name leaves the subcommand out of the help text while it still parses.
    if (subcommand.hidden) command->group("");
    add_arguments(*command, globals, matches, matches.values);
    add_arguments(*command, subcommand.arguments, matches, matches.values);
  }
  return app;
}

// exit() writes the message to the given streams and returns an exit code. It does not end the
// process; only the error text is kept.
std::string rendered_error(const CLI::App& app, const CLI::Error& error) {
  std::ostringstream out;
  std::ostringstream err;
  app.exit(error, out, err);
  return err.str();
}

std::optional<CliLocalCopyMode> local_copy_mode(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  // Any value other than "files-only" means the complete repository; no value at all is passed on
  // as empty, so copy_action can tell the two apart.
  return *value == "files-only" ? CliLocalCopyMode::files_only : CliLocalCopyMode::complete_repository;
}

// The position in completion_shell_names is cast straight to the enum, so the names and the
// enumerators must stay in the same order.
CompletionShell completion_shell(std::string_view name) {
  for (std::size_t i = 0; i < std::size(completion_shell_names); ++i) {
    if (completion_shell_names[i] == name) return static_cast<CompletionShell>(i);
  }
  return CompletionShell::bash;  // the parser accepts no other name
}

CliOutcome outcome_of(const Matches& matches, std::optional<WindowRouting> routing) {
  const std::string_view command = matches.subcommand;
  // A value under "destination" wins over one under "to"; with neither, the action receives an
  // empty optional.
  auto destination = [&] { return matches.value("destination") ? matches.value("destination") : matches.value("to"); };
  // The value is dereferenced unchecked, which relies on the definition marking "shell" as
  // required.
  if (command == "completions") return CliPrint{completion_script(completion_shell(*matches.value("shell")))};
  if (command == "clone") {
    return CliRun{
        clone_action(matches.value("repo"), destination(), matches.value("branch"), matches.flag("start"), routing)};
  }
  if (command == "copy") {
    auto action = copy_action(matches.value("source"), destination(), local_copy_mode(matches.value("mode")),
                              matches.flag("delete-existing"), matches.value("branch"), matches.flag("start"), routing);
    // Unlike clone_action, copy_action can refuse its arguments, and its error text then becomes
    // the outcome.
    if (!action) return CliFail{std::move(action.error())};
    return CliRun{std::move(*action)};
  }
  if (command == "init" || command == "initialise") {
    const std::string path = matches.value("path").value_or(current_dir_path());
    return CliRun{ShellStartupAction{
        .action = ContextAction::initialise_repo, .path = normalise_cli_path(path), .routing = routing}};
  }
  // `open PATH`, or no subcommand with the top-level PATH; a subcommand wins over that PATH.
  const auto path = command == "open" ? matches.value("path")
                    : command.empty() ? matches.top_level("path")
                                      : std::nullopt;
  if (path) {
    return CliRun{
        ShellStartupAction{.action = ContextAction::open_repo, .path = normalise_cli_path(*path), .routing = routing}};
  }
  // Without a path or a command handled above, the program runs with no startup action.
  return CliRun{};
}

}  // namespace

CliOutcome parse_cli(std::span<const std::string> arguments) {
  Matches matches;
  const std::string program = arguments.empty() ? std::string(command_line().name)
                                                : std::filesystem::path(arguments.front()).filename().string();
  auto app = build_parser(command_line(), program, matches);
  // The parser takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  // The program name came first and is therefore last after the reversal: "pelmor open x" becomes
  // "x", "open", "pelmor", and dropping the end leaves "x", "open".
  if (!reversed.empty()) reversed.pop_back();
  try {
    app->parse(reversed);
    // The two flags are declared on every command; given on different ones, the parser cannot see
    // that they conflict.
    if (matches.flag("new-window") && matches.flag("reuse-window"))
      throw CLI::ExcludesError("--new-window", "--reuse-window");
    if (auto selected = app->get_subcommands(); !selected.empty()) matches.subcommand = selected.front()->get_name();
  } catch (const CLI::CallForHelp&) {
    return CliPrint{app->help()};
  } catch (const CLI::CallForVersion& version) {
    return CliPrint{std::string(version.what()) + "\n"};
  } catch (const CLI::Error& error) {
    // The help and version requests derive from CLI::Error too, so their handlers must stand
    // before this one or they would be reported as failures.
    return CliFail{rendered_error(*app, error)};
  }

  // Stays empty when neither flag is given, which leaves the choice of window to whoever handles
  // the action.
  std::optional<WindowRouting> routing;
  if (matches.flag("new-window")) {
    routing = WindowRouting::new_window;
  } else if (matches.flag("reuse-window")) {
    routing = WindowRouting::reuse_window;
  }
  return outcome_of(matches, routing);
}

}  // namespace pelmor::cli
