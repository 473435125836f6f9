#pragma once
// Which external diff or merge tool runs, and with which command: the user's choice alone. A
// repository's own configuration (its config, config.worktree and what they include) can name a
// tool (diff.tool, merge.tool), its command or its program (difftool.<tool>.cmd and .path,
// mergetool.<tool>.cmd and .path), and, through .gitattributes, a diff driver whose command
// replaces the tool (diff.<driver>.command). None of these counts: a repository that names a tool
// is read as naming none, and the tool's command and program are the user's, from the system's
// and the global configuration.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_arguments.h"
#include "git/git_error.h"

namespace pelmor::git {

// The user's value of `key` as git reads it in `repository`: the last one of the system's and the
// global configuration, blanks trimmed; nothing when neither sets it or it is blank.
std::optional<std::string> user_tool_setting(const std::filesystem::path& repository, std::string_view key);

// The "-c" settings, to come first in a difftool or mergetool run in `repository`, that replace
// each tool key its own configuration sets with the user's value, or else with none: an empty
// command or program, and for a diff driver's command the helper through which git's difftool hands
// each file to the tool, so that the user's tool shows it. A key that could not be given as one
// setting (its subsection holds "=") refuses the run.
std::expected<GitArgumentList, GitError> repository_tool_overrides(const std::filesystem::path& repository);

// The overrides of the entries of `git config -z --show-scope --includes --get-regexp` over the
// tool keys (scope NUL key, then LF value, NUL).
std::expected<GitArgumentList, GitError> tool_overrides_from_listing(std::string_view listing);

}  // namespace pelmor::git
