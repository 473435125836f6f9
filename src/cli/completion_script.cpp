/*
 * Writes a tab-completion script for bash, zsh, fish or PowerShell as one string.
 * completion_definition() first flattens the command line into a list, top level first, which the
 * zsh writer relies on. The four writers walk that list with shared helpers that gather option
 * words, subcommand names and positional values. Words go into the scripts without escaping, so
 * keys, names and choices must contain no spaces or quotes. A hidden subcommand that is still in
 * the list is recognised once typed, yet not suggested.
 */
#include "cli/completion_script.h"

#include <string_view>
#include <vector>

namespace pelmor::cli {
namespace {

// The program name the scripts register for.
constexpr std::string_view program = "pelmor";

// One command of the completion definition: the top level (empty name) or a subcommand.
struct CompletionCommand {
  std::string_view name;
  bool hidden = false;
  std::vector<Argument> arguments;  // the globals first on a subcommand, as the parser takes them
  // Set on the first entry only; it adds the version options and makes the subcommand names
  // candidates.
  bool top_level = false;
};

// The command line as the scripts see it: `copy` is left out altogether, since a local copy is
// not something to discover by completion.
std::vector<CompletionCommand> completion_definition() {
  const CommandLine& definition = command_line();
  std::vector<CompletionCommand> commands;
  commands.push_back({.arguments = {definition.arguments.begin(), definition.arguments.end()}, .top_level = true});
  for (const Subcommand& subcommand : definition.subcommands) {
    // Being hidden would not be enough here, because hidden commands still get their own branch in
    // the scripts, as initialise does.
    if (subcommand.name == "copy") continue;
    CompletionCommand command{.name = subcommand.name, .hidden = subcommand.hidden};
    for (const Argument& argument : definition.arguments) {
      // The top-level path is not global and so stays off the subcommands; clone, for example,
      // gets new-window and reuse-window ahead of its own five arguments.
      if (argument.global) command.arguments.push_back(argument);
    }
    command.arguments.insert(command.arguments.end(), subcommand.arguments.begin(), subcommand.arguments.end());
    commands.push_back(std::move(command));
  }
  return commands;
}

std::string joined(const std::vector<std::string>& words, std::string_view separator = " ") {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

// For open this gives --new-window --reuse-window -h --help. Help and version are not in the
// definition, so they are added by hand here and again in the zsh and fish writers.
std::vector<std::string> option_words(const CompletionCommand& command) {
  std::vector<std::string> words;
  for (const Argument& argument : command.arguments) {
    if (argument.kind != ArgumentKind::positional) words.push_back("--" + std::string(argument.key));
  }
  words.insert(words.end(), {"-h", "--help"});
  if (command.top_level) words.insert(words.end(), {"-V", "--version"});
  return words;
}

std::vector<std::string> visible_subcommands(const std::vector<CompletionCommand>& commands) {
  std::vector<std::string> names;
  for (const auto& command : commands) {
    if (!command.top_level && !command.hidden) names.emplace_back(command.name);
  }
  return names;
}

// Unlike visible_subcommands(), this keeps the hidden initialise, so that a script can tell which
// command is already on the line.
std::vector<std::string> all_subcommands(const std::vector<CompletionCommand>& commands) {
  std::vector<std::string> names;
  for (const auto& command : commands) {
    if (!command.top_level) names.emplace_back(command.name);
  }
  return names;
}

// What a positional of the command may be: the listed choices, and files when one takes a path.
struct PositionalValues {
  std::vector<std::string> choices;
  bool files = false;
};

// Values of different positionals are merged, not kept by position. completions yields its four
// shell names and no files; clone yields files because its destination is a path, though its repo
// is text.
PositionalValues positional_values(const CompletionCommand& command) {
  PositionalValues values;
  for (const Argument& argument : command.arguments) {
    if (argument.kind != ArgumentKind::positional) continue;
    if (argument.type == ValueType::path) values.files = true;
    values.choices.insert(values.choices.end(), argument.choices.begin(), argument.choices.end());
  }
  return values;
}

// The script finds the subcommand first, then tries three cases in order: the value of the option
// just typed, an option word, and last a positional.
std::string bash_script() {
  const auto commands = completion_definition();
  std::string s;
  s += "# bash completion for pelmor\n";
  s += "_pelmor() {\n";
  s += "    local cur prev command i\n";
  s += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  s += "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  s += "    command=\"\"\n";
  // Stops at the first subcommand name before the cursor, so in "pelmor --new-window clone " the
  // command is clone. The word being typed is not examined.
  s += "    for ((i = 1; i < COMP_CWORD; i++)); do\n";
  s += "        case \"${COMP_WORDS[i]}\" in\n";
  s += "            " + joined(all_subcommands(commands), "|") + ")\n";
  s += "                command=\"${COMP_WORDS[i]}\"\n";
  s += "                break\n";
  s += "                ;;\n";
  s += "        esac\n";
  s += "    done\n";
  s += "    COMPREPLY=()\n";
  s += "    case \"${command}\" in\n";
  for (const auto& command : commands) {
    s += "        " + (command.top_level ? std::string("\"\"") : std::string(command.name)) + ")\n";
    std::string value_cases;
    for (const Argument& argument : command.arguments) {
      if (argument.kind != ArgumentKind::option) continue;
      value_cases += "                --" + std::string(argument.key) + ")\n";
      if (argument.type == ValueType::path)
        value_cases += "                    COMPREPLY=($(compgen -f -- \"${cur}\"))\n";
      if (argument.type == ValueType::choice) {
        std::vector<std::string> choices(argument.choices.begin(), argument.choices.end());
        value_cases += "                    COMPREPLY=($(compgen -W \"" + joined(choices) + "\" -- \"${cur}\"))\n";
      }
      // Returning here keeps positionals out of an option's value. A text option such as --branch
      // adds no candidates, so its reply stays empty.
      value_cases += "                    return 0\n                    ;;\n";
    }
    if (!value_cases.empty()) s += "            case \"${prev}\" in\n" + value_cases + "            esac\n";
    s += "            if [[ \"${cur}\" == -* ]]; then\n";
    s += "                COMPREPLY=($(compgen -W \"" + joined(option_words(command)) + "\" -- \"${cur}\"))\n";
    s += "                return 0\n";
    s += "            fi\n";
    auto values = positional_values(command);
    if (command.top_level) {
      auto names = visible_subcommands(commands);
      values.choices.insert(values.choices.begin(), names.begin(), names.end());
    }
    // Choices assign COMPREPLY and files append to it; in the opposite order the choices would
    // wipe out the files.
    if (!values.choices.empty())
      s += "            COMPREPLY=($(compgen -W \"" + joined(values.choices) + "\" -- \"${cur}\"))\n";
    if (values.files) s += "            COMPREPLY+=($(compgen -f -- \"${cur}\"))\n";
    s += "            ;;\n";
  }
  s += "    esac\n";
  s += "    return 0\n";
  s += "}\n";
  s += "complete -F _pelmor " + std::string(program) + "\n";
  return s;
}

// One _arguments line per argument of a command.
std::vector<std::string> zsh_argument_lines(const CompletionCommand& command) {
  std::vector<std::string> lines;
  for (const Argument& argument : command.arguments) {
    // zsh names a positional it excludes by its position.
    std::string excluded;
    // Counts positionals from 1, the way _arguments does. For clone's --to it reaches 2 at
    // destination, giving "(2)"; for --new-window the result is "(--reuse-window)". The count goes
    // up before the conflict test so that positionals that do not match are counted too.
    int position = 0;
    for (const Argument& other : command.arguments) {
      if (other.kind == ArgumentKind::positional) ++position;
      if (argument.conflicts_with.empty() || other.key != argument.conflicts_with) continue;
      excluded = other.kind == ArgumentKind::positional ? "(" + std::to_string(position) + ")"
                                                        : "(--" + std::string(other.key) + ")";
    }
    std::string action = "_files";
    // A lone space tells _arguments that a value is expected but that there is nothing to suggest.
    if (argument.type == ValueType::text) action = " ";
    if (argument.type == ValueType::choice) {
      std::vector<std::string> choices(argument.choices.begin(), argument.choices.end());
      action = "(" + joined(choices) + ")";
    }
    // Results look like '(--reuse-window)--new-window', '(2)--to=:DESTINATION:_files' and
    // ':SHELL:(bash zsh fish powershell)'. Two leading colons instead of one mark a positional as
    // optional.
    switch (argument.kind) {
      case ArgumentKind::flag:
        lines.push_back("'" + excluded + "--" + std::string(argument.key) + "'");
        break;
      case ArgumentKind::option:
        lines.push_back("'" + excluded + "--" + std::string(argument.key) + "=:" + std::string(argument.value_name) +
                        ":" + action + "'");
        break;
      case ArgumentKind::positional:
        lines.push_back("'" + std::string(argument.required ? ":" : "::") + std::string(argument.value_name) + ":" +
                        action + "'");
        break;
    }
  }
  // The list in brackets rules out everything else once help is given. The braces stay outside the
  // quotes so that zsh expands them into one spec for -h and one for --help.
  lines.push_back("'(- : *)'{-h,--help}");
  if (command.top_level) lines.push_back("'(- : *)'{-V,--version}");
  return lines;
}

std::string zsh_script() {
  const auto commands = completion_definition();
  std::string s;
  // compinit looks for this tag on the first line of the file, so nothing may be written ahead of
  // it.
  s += "#compdef pelmor\n\n";
  s += "_pelmor() {\n";
  s += "    local curcontext=\"$curcontext\" state line\n";
  s += "    typeset -A opt_args\n";
  s += "    _arguments -C";
  for (const auto& line : zsh_argument_lines(commands.front())) {
    // The test is on the whole line, so another top-level argument with PATH in its line would be
    // dropped as well.
    if (line.find("PATH") != std::string::npos) continue;  // the first word is a path or a subcommand
    s += " \\\n        " + line;
  }
  s += " \\\n        '1: :->first' \\\n        '*:: :->rest' && return 0\n";
  s += "    case $state in\n";
  s += "        first)\n";
  s += "            _alternative 'commands:command:(" + joined(visible_subcommands(commands)) +
       ")' 'paths:PATH:_files'\n";
  s += "            ;;\n";
  s += "        rest)\n";
  s += "            case $line[1] in\n";
  for (const auto& command : commands) {
    if (command.top_level) continue;
    s += "                " + std::string(command.name) + ")\n";
    s += "                    _arguments";
    for (const auto& line : zsh_argument_lines(command)) s += " \\\n                        " + line;
    s += "\n                    ;;\n";
  }
  s += "            esac\n";
  s += "            ;;\n";
  s += "    esac\n";
  s += "}\n\n";
  // When zsh autoloads the file as the function _pelmor, the body runs inside that function and
  // must call the newly defined one; when the file is sourced, it only registers it.
  s += "if [ \"$funcstack[1]\" = \"_pelmor\" ]; then\n";
  s += "    _pelmor \"$@\"\n";
  s += "else\n";
  s += "    compdef _pelmor " + std::string(program) + "\n";
  s += "fi\n";
  return s;
}

std::string fish_script() {
  const auto commands = completion_definition();
  const std::string complete = "complete -c " + std::string(program);
  std::string s;
  s += "# fish completion for pelmor\n";
  // Turns file suggestions off for the whole command; -F below turns them back on where a path is
  // wanted.
  s += complete + " -f\n";
  for (const auto& command : commands) {
    // Ties each rule to one command, because fish would otherwise apply it wherever the cursor
    // stands.
    const std::string condition = command.top_level
                                      ? "-n \"__fish_use_subcommand\""
                                      : "-n \"__fish_seen_subcommand_from " + std::string(command.name) + "\"";
    for (const Argument& argument : command.arguments) {
      const std::string head = complete + " " + condition;
      if (argument.kind == ArgumentKind::flag) s += head + " -l " + std::string(argument.key) + "\n";
      if (argument.kind == ArgumentKind::option) {
        s += head + " -l " + std::string(argument.key) + " -r";
        if (argument.type == ValueType::path) s += " -F";
        if (argument.type == ValueType::choice) {
          std::vector<std::string> choices(argument.choices.begin(), argument.choices.end());
          s += " -a \"" + joined(choices) + "\"";
        }
        s += "\n";
      }
    }
    s += complete + " " + condition + " -s h -l help\n";
    if (command.top_level) s += complete + " " + condition + " -s V -l version\n";
    auto values = positional_values(command);
    if (command.top_level) {
      auto names = visible_subcommands(commands);
      values.choices.insert(values.choices.begin(), names.begin(), names.end());
    }
    if (!values.choices.empty()) s += complete + " " + condition + " -a \"" + joined(values.choices) + "\"\n";
    if (values.files) s += complete + " " + condition + " -F\n";
  }
  return s;
}

// Taken by value because the words are quoted in place: a and b give @('a', 'b'), and an empty
// list gives @().
std::string powershell_words(std::vector<std::string> words) {
  for (auto& word : words) word = "'" + word + "'";
  return "@(" + joined(words, ", ") + ")";
}

std::string powershell_script() {
  const auto commands = completion_definition();
  std::string s;
  s += "# PowerShell completion for pelmor\n";
  s += "Register-ArgumentCompleter -Native -CommandName '" + std::string(program) + "' -ScriptBlock {\n";
  s += "    param($wordToComplete, $commandAst, $cursorPosition)\n";
  s += "    $subcommands = " + powershell_words(all_subcommands(commands)) + "\n";
  s += "    $command = ''\n";
  s += "    $previous = ''\n";
  s += "    foreach ($element in ($commandAst.CommandElements | Select-Object -Skip 1)) {\n";
  // An element that ends at or after the cursor is still being typed. With the cursor at the end
  // of "pelmor clone --to x", the loop stops at x with clone as the command and --to as the
  // previous word.
  s += "        if ($element.Extent.EndOffset -ge $cursorPosition) { break }\n";
  s += "        $text = $element.ToString()\n";
  s += "        $previous = $text\n";
  s += "        if ($command -eq '' -and $subcommands -contains $text) { $command = $text }\n";
  s += "    }\n";
  s += "    $candidates = switch ($command) {\n";
  for (const auto& command : commands) {
    // The top level has an empty name, which matches the initial value of $command.
    s += "        '" + std::string(command.name) + "' {\n";
    for (const Argument& argument : command.arguments) {
      if (argument.kind != ArgumentKind::option) continue;
      // break leaves the switch, so only the option's own values, or none, become candidates and
      // the general word list below is not reached.
      s += "            if ($previous -eq '--" + std::string(argument.key) + "') { ";
      if (argument.type == ValueType::choice) {
        s += powershell_words({argument.choices.begin(), argument.choices.end()}) + "; break }\n";
      } else {
        s += "@(); break }\n";
      }
    }
    auto values = positional_values(command);
    std::vector<std::string> words;
    if (command.top_level) words = visible_subcommands(commands);
    words.insert(words.end(), values.choices.begin(), values.choices.end());
    auto options = option_words(command);
    words.insert(words.end(), options.begin(), options.end());
    s += "            " + powershell_words(words) + "\n";
    s += "        }\n";
  }
  s += "    }\n";
  s += "    $candidates | Where-Object { $_ -like \"$wordToComplete*\" } | ForEach-Object {\n";
  s += "        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)\n";
  s += "    }\n";
  s += "}\n";
  return s;
}

}  // namespace

std::string completion_script(CompletionShell shell) {
  switch (shell) {
    case CompletionShell::bash:
      return bash_script();
    case CompletionShell::zsh:
      return zsh_script();
    case CompletionShell::fish:
      return fish_script();
    case CompletionShell::powershell:
      return powershell_script();
  }
  // Reached only by a value that is not one of the enumerators.
  return {};
}

}  // namespace pelmor::cli
