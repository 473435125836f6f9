#include "cli/cli_definition.h"

#include <array>

namespace pelmor::cli {
namespace {

using enum ArgumentKind;

constexpr std::array<std::string_view, 2> local_copy_modes{"files-only", "complete-repository"};

constexpr Argument new_window{.key = "new-window", .kind = flag, .conflicts_with = "reuse-window", .global = true};
constexpr Argument reuse_window{.key = "reuse-window", .kind = flag, .conflicts_with = "new-window", .global = true};

constexpr std::array top_level{
    new_window,
    reuse_window,
    Argument{.key = "path", .kind = positional, .value_name = "PATH"},
};

constexpr std::array open_arguments{
    Argument{.key = "path", .kind = positional, .value_name = "PATH", .required = true},
};

constexpr std::array clone_arguments{
    Argument{.key = "repo", .kind = positional, .value_name = "REPO", .type = ValueType::text},
    Argument{.key = "destination", .kind = positional, .value_name = "DESTINATION"},
    Argument{.key = "to", .kind = option, .value_name = "DESTINATION", .conflicts_with = "destination"},
    Argument{.key = "branch", .kind = option, .value_name = "BRANCH", .type = ValueType::text},
    Argument{.key = "start", .kind = flag},
};

constexpr std::array copy_arguments{
    Argument{.key = "source", .kind = positional, .value_name = "SOURCE", .type = ValueType::text},
    Argument{.key = "destination", .kind = positional, .value_name = "DESTINATION"},
    Argument{.key = "to", .kind = option, .value_name = "DESTINATION", .conflicts_with = "destination"},
    Argument{
        .key = "mode", .kind = option, .value_name = "MODE", .type = ValueType::choice, .choices = local_copy_modes},
    Argument{.key = "delete-existing", .kind = flag},
    Argument{.key = "branch", .kind = option, .value_name = "BRANCH", .type = ValueType::text},
    Argument{.key = "start", .kind = flag},
};

constexpr std::array init_arguments{
    Argument{.key = "path", .kind = positional, .value_name = "PATH"},
};

constexpr std::array completions_arguments{
    Argument{.key = "shell",
             .kind = positional,
             .value_name = "SHELL",
             .type = ValueType::choice,
             .required = true,
             .choices = completion_shell_names},
};

constexpr std::array subcommands{
    Subcommand{.name = "open", .arguments = open_arguments},
    Subcommand{.name = "clone", .arguments = clone_arguments},
    Subcommand{.name = "copy", .hidden = true, .arguments = copy_arguments},
    Subcommand{.name = "init", .arguments = init_arguments},
    Subcommand{.name = "initialise", .hidden = true, .arguments = init_arguments},
    Subcommand{.name = "completions", .arguments = completions_arguments},
};

constexpr CommandLine the_command_line{
    .name = "pelmor",
    .version = "0.1.0",
    .about = "Launch Pelmor from the command line",
    .arguments = top_level,
    .subcommands = subcommands,
};

}  // namespace

const CommandLine& command_line() { return the_command_line; }

}  // namespace pelmor::cli
