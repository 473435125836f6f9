#pragma once
// What a repository's ".gitmodules" and its own configuration say about its submodules.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The URL the repository's own configuration holds for submodule `name`.
std::optional<std::string> get_submodule_local_url(const std::filesystem::path& repository, std::string_view name);

// get_submodule_local_url of every submodule at once, by name; one git run. Never fails: what
// cannot be read is left out.
std::unordered_map<std::string, std::string> collect_submodule_local_urls(const std::filesystem::path& repository);

}  // namespace pelmor::git
