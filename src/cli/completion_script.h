#pragma once
// Tab-completion scripts for the shells of `completions SHELL`, written from the command-line
// definition. They register for the program name `pelmor`, whatever the executable is called, and
// never offer the hidden subcommands.

#include <string>

#include "cli/cli_definition.h"

namespace pelmor::cli {

std::string completion_script(CompletionShell shell);

}  // namespace pelmor::cli
