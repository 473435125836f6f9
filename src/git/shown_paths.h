#pragma once
// The replies show file names as text: a name that is not UTF-8 reads with U+FFFD in place of its
// ill-formed bytes, and git knows no file by that text. A request naming such a path is matched
// back to the name git lists, so that its reads and actions reach the file itself.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"

namespace pelmor::git {

// Whether `path` holds the replacement character that lossy decoding writes.
bool reads_as_lossy(std::string_view path);

// The one name in `names` (git's own, as bytes) that reads as `shown`, a file or, with or without
// its trailing "/", a folder of them; `shown` itself when no name does. Refused when two names
// read the same, so that an action never reaches a file the user did not mean.
std::expected<std::string, GitError> match_shown_path(const std::vector<std::string>& names, std::string_view shown);

// match_shown_path against the names git lists in `repository` (the index, HEAD's tree and the
// untracked files); `shown` as it came when it holds no replacement character, without running git.
std::expected<std::string, GitError> name_git_knows(const std::filesystem::path& repository, std::string_view shown);

}  // namespace pelmor::git
