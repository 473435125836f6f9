#pragma once
// Whether git can start a diff or merge tool here. A diff tool is started detached, so a tool whose
// program is missing would fail unseen after the window said it opened; git's own list of the tools
// it finds tells it first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_arguments.h"

namespace pelmor::git {

// The tools `git difftool --tool-help` (or mergetool's) lists as valid but not currently available.
bool listed_as_unavailable(std::string_view tool_help, std::string_view tool);

// The sentence that says `tool` cannot be started, when git lists it as valid but not available;
// nothing when git finds it, defines it by the user's own command, or cannot tell. `overrides` are
// the "-c" arguments the tool is run with.
std::optional<std::string> tool_unavailable(const std::filesystem::path& repository, std::string_view tool, bool merge,
                                            const GitArgumentList& overrides = {});

}  // namespace pelmor::git
