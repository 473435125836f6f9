#pragma once
// Read-only probes of a repository's branch state. They never fail: a missing repository, a
// missing git or an unborn branch all give nothing.

#include <filesystem>
#include <optional>
#include <string>

namespace pelmor::git {

// The checked-out branch as `git rev-parse --abbrev-ref HEAD` names it: "HEAD" on a detached head.
std::optional<std::string> current_branch_name(const std::filesystem::path& repository);

// The upstream of the checked-out branch ("origin/main"), absent when it has none.
std::optional<std::string> upstream_branch_name(const std::filesystem::path& repository);

}  // namespace pelmor::git
