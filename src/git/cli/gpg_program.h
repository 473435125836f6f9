#pragma once
// Which program runs as gpg when this program checks signatures or lists signing keys itself: the
// global gpg.program when it names something that can be started directly, else "gpg".

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The configured value cleaned (blanks around it, then double quotes at both ends, dropped): a bare
// name as it is, looked up on the search path when run; an absolute path that names a regular
// file (links followed) as it is; "gpg" for nothing, an empty value, a relative path with a slash
// or a path that names no regular file.
std::string select_gpg_program(std::optional<std::string_view> configured);

// select_gpg_program of the global gpg.program, read by git in `repo_path` (this program's own
// folder when empty); a failed read counts as unset. Never fails.
std::string configured_gpg_program(std::string_view repo_path);

}  // namespace pelmor::git
