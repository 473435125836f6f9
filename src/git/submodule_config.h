#pragma once
// What a repository's ".gitmodules" and its own configuration say about its submodules.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"

namespace pelmor::git {

// One submodule as configured.
struct ConfiguredSubmodule {
  std::string name;                // its section in ".gitmodules"; the path for a gitlink ".gitmodules" does not name
  std::string path;                // relative to the repository
  std::optional<std::string> url;  // the section's url
  std::optional<std::string> branch;  // the section's branch
};

// The submodules ".gitmodules" names, sorted by path (bytewise, stable). No ".gitmodules" gives
// none; a git failure other than "no match" is an error.
std::expected<std::vector<ConfiguredSubmodule>, GitError> collect_configured_submodules(
    const std::filesystem::path& repository);

// The value of `key` in the section of submodule `name` in ".gitmodules"; absent when empty,
// unset or unreadable.
std::optional<std::string> get_gitmodules_value(const std::filesystem::path& repository, std::string_view name,
                                                std::string_view key);

// The URL the repository's own configuration holds for submodule `name`.
std::optional<std::string> get_submodule_local_url(const std::filesystem::path& repository, std::string_view name);

}  // namespace pelmor::git
