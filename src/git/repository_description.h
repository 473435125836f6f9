#pragma once
// The name a repository's `description` file gives it, read through the work tree's `.git` entry:
// the folder itself, or the location a `gitdir:` file points to.

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The trimmed text of the repository's `description` file, or nothing when there is none, it is
// blank, it is Git's default text, or anything on the way cannot be read. `repo_path` is trimmed.
std::optional<std::string> repository_display_name(std::string_view repo_path);

}  // namespace pelmor::git
