#pragma once
// The command line of `pelmor` as data: what the parser is built from and what the completion
// scripts are written from, so the two never disagree.

#include <span>
#include <string_view>

namespace pelmor::cli {

enum class ArgumentKind {
  flag,        // --name
  option,      // --name VALUE
  positional,  // VALUE, filled in the order listed
};

enum class ValueType {
  path,    // any bytes; turned into text later, with replacement characters
  text,    // must be valid UTF-8
  choice,  // one of `choices`, matched exactly
};

struct Argument {
  std::string_view key;  // the long name of a flag or option, the name of a positional
  ArgumentKind kind = ArgumentKind::flag;
  std::string_view value_name;  // options and positionals: what help shows for the value
  ValueType type = ValueType::path;
  bool required = false;
  std::span<const std::string_view> choices{};
  std::string_view conflicts_with{};  // the key of an argument on the same command
  bool global = false;                // also accepted on, and shown by, every subcommand
  std::string_view description{};     // what help says of it
};

struct Subcommand {
  std::string_view name;
  bool hidden = false;  // parses like the others; left out of help and of the completion scripts
  std::span<const Argument> arguments;
  std::string_view description{};  // what help says of it, in the listing and atop its own help
};

struct CommandLine {
  std::string_view name;
  std::string_view version;  // the command line's own, not the application's product version
  std::string_view about;
  std::span<const Argument> arguments;
  std::span<const Subcommand> subcommands;
};

const CommandLine& command_line();

// The values of `completions SHELL`, in the order the parser lists them.
enum class CompletionShell { bash, zsh, fish, powershell };
inline constexpr std::string_view completion_shell_names[] = {"bash", "zsh", "fish", "powershell"};

}  // namespace pelmor::cli
