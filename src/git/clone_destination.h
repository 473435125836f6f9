#pragma once
// Where a clone goes: the folder git clone is to create or fill, decided before git starts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_error.h"

namespace pelmor::git {

// The repository's name as a URL or scp-like location ends: the last segment after '/', '\' or
// ':', without trailing slashes and ".git" endings. Nothing when that leaves no name.
std::optional<std::string> repo_name_from_url(std::string_view url);

// The destination itself when nothing is there or it is an empty folder; inside an existing
// non-empty folder, a new subfolder named after the repository. Every refusal is InvalidInput.
std::expected<std::filesystem::path, GitError> resolve_clone_destination(std::string_view url,
                                                                         std::string_view destination);

}  // namespace pelmor::git
