#pragma once
// What the subcommands turn into: start-up actions with their paths made absolute.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/startup_action.h"

namespace pelmor::cli {

// The values of `copy --mode`.
enum class CliLocalCopyMode { files_only, complete_repository };

// The process's current folder, or "." when it cannot be read (for example, it was deleted).
std::string current_dir_path();

// An absolute path unchanged; a relative one joined onto current_dir_path() with one separator.
// Nothing is resolved: ".", "..", links and trailing separators stay as written. Invalid UTF-8 is
// replaced by U+FFFD.
std::string normalise_cli_path(std::string_view path);

// `clone`: the destination (or the current folder) is the action's path. Never fails.
ShellStartupAction clone_action(std::optional<std::string> repo, std::optional<std::string> destination,
                                std::optional<std::string> branch, bool start, std::optional<WindowRouting> routing);

// `copy`, or the text of the first check it fails ("error: ...\n").
std::expected<ShellStartupAction, std::string> copy_action(std::optional<std::string> source,
                                                           std::optional<std::string> destination,
                                                           std::optional<CliLocalCopyMode> mode, bool delete_existing,
                                                           std::optional<std::string> branch, bool start,
                                                           std::optional<WindowRouting> routing);

}  // namespace pelmor::cli
