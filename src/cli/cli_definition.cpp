/*
 * Describes the program's arguments and subcommands as constant tables that refer to each other.
 * Argument arrays come first, the subcommand list points into them, and one CommandLine ties both
 * together for command_line() to return. The links are spans and string views, so the arrays must
 * have static storage and stand above what refers to them. Positionals are listed in the order in
 * which values fill them.
 */
#include "cli/cli_definition.h"

#include <array>

namespace pelmor::cli {
namespace {

using enum ArgumentKind;

// Spelled in the order of CliLocalCopyMode; the mode argument of copy holds only a span onto this
// array.
constexpr std::array<std::string_view, 2> local_copy_modes{"files-only", "complete-repository"};

// The two window flags name each other, because the zsh script looks only at an argument's own
// conflicts_with when it writes exclusions. Being global, both are repeated on the subcommands in
// the completion scripts.
constexpr Argument new_window{.key = "new-window",
                              .kind = flag,
                              .conflicts_with = "reuse-window",
                              .global = true,
                              .description = "Open in a new window of its own"};
constexpr Argument reuse_window{.key = "reuse-window",
                                .kind = flag,
                                .conflicts_with = "new-window",
                                .global = true,
                                .description = "Hand the request to a running Pelmor's window"};

// The path is not global, so subcommands do not inherit it, and it is optional, unlike the one of
// open.
constexpr std::array top_level{
    new_window,
    reuse_window,
    Argument{.key = "path",
             .kind = positional,
             .value_name = "PATH",
             .description = "The repository to open when no subcommand is given"},
};

constexpr std::array open_arguments{
    Argument{.key = "path",
             .kind = positional,
             .value_name = "PATH",
             .required = true,
             .description = "The repository to open"},
};

// An argument with no type given takes a path, so destination and to accept any bytes while repo
// and branch must be UTF-8. Only to names the conflict with destination; the zsh script then
// excludes that positional by its number, 2.
constexpr std::array clone_arguments{
    Argument{.key = "repo",
             .kind = positional,
             .value_name = "REPO",
             .type = ValueType::text,
             .description = "The URL or SSH path of the repository to clone"},
    Argument{.key = "destination",
             .kind = positional,
             .value_name = "DESTINATION",
             .description = "The folder to clone into"},
    Argument{.key = "to",
             .kind = option,
             .value_name = "DESTINATION",
             .conflicts_with = "destination",
             .description = "The folder to clone into"},
    Argument{.key = "branch",
             .kind = option,
             .value_name = "BRANCH",
             .type = ValueType::text,
             .description = "The branch to check out"},
    Argument{.key = "start", .kind = flag, .description = "Start cloning at once"},
};

// The source is text rather than a path because it may be a URL. Nothing here ties start or
// delete-existing to the values they need; copy_action() makes those checks.
constexpr std::array copy_arguments{
    Argument{.key = "source",
             .kind = positional,
             .value_name = "SOURCE",
             .type = ValueType::text,
             .description = "The repository or folder to copy"},
    Argument{.key = "destination",
             .kind = positional,
             .value_name = "DESTINATION",
             .description = "The folder to copy into"},
    Argument{.key = "to",
             .kind = option,
             .value_name = "DESTINATION",
             .conflicts_with = "destination",
             .description = "The folder to copy into"},
    Argument{.key = "mode",
             .kind = option,
             .value_name = "MODE",
             .type = ValueType::choice,
             .choices = local_copy_modes,
             .description = "Copy the files only, or the complete repository"},
    Argument{.key = "delete-existing",
             .kind = flag,
             .description = "Remove the destination's working-tree files before copying"},
    Argument{.key = "branch",
             .kind = option,
             .value_name = "BRANCH",
             .type = ValueType::text,
             .description = "The branch whose files to copy"},
    Argument{.key = "start", .kind = flag, .description = "Start copying at once"},
};

constexpr std::array init_arguments{
    Argument{.key = "path",
             .kind = positional,
             .value_name = "PATH",
             .description = "The folder to initialise, the current folder when none is given"},
};

// The choices stand in the same order as the enumerators of CompletionShell, so a new shell has to
// be added to both.
constexpr std::array completions_arguments{
    Argument{.key = "shell",
             .kind = positional,
             .value_name = "SHELL",
             .type = ValueType::choice,
             .required = true,
             .choices = completion_shell_names,
             .description = "The shell to write the script for"},
};

// init and initialise share one argument array, so a change to it reaches both. The completion
// scripts offer the names in this order.
constexpr std::array subcommands{
    Subcommand{.name = "open", .arguments = open_arguments, .description = "Open a repository"},
    Subcommand{.name = "clone",
               .arguments = clone_arguments,
               .description = "Open the clone window, filled in from the arguments"},
    Subcommand{.name = "copy",
               .hidden = true,
               .arguments = copy_arguments,
               .description = "Open the local copy window, filled in from the arguments"},
    Subcommand{.name = "init", .arguments = init_arguments, .description = "Initialise a new repository"},
    Subcommand{.name = "initialise",
               .hidden = true,
               .arguments = init_arguments,
               .description = "Initialise a new repository"},
    Subcommand{.name = "completions",
               .arguments = completions_arguments,
               .description = "Print the completion script of a shell"},
};

constexpr CommandLine the_command_line{
    .name = "pelmor",
    .version = "0.1.0",
    .about = "Launch Pelmor from the command line",
    .arguments = top_level,
    .subcommands = subcommands,
};

}  // namespace

// The reference and the spans inside it stay valid for the whole run, since the tables are static
// constants.
const CommandLine& command_line() { return the_command_line; }

}  // namespace pelmor::cli
