#pragma once
// Read-only probes of a repository's branch state. They never fail: a missing repository, a
// missing git or an unborn branch all give nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The checked-out branch as `git rev-parse --abbrev-ref HEAD` names it: "HEAD" on a detached head.
std::optional<std::string> current_branch_name(const std::filesystem::path& repository);

// The upstream of the checked-out branch ("origin/main"), absent when it has none.
std::optional<std::string> upstream_branch_name(const std::filesystem::path& repository);

// Commits only on one side of a comparison and only on the other.
struct AheadBehind {
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  friend bool operator==(const AheadBehind&, const AheadBehind&) = default;
};

// The commits only on `left` (ahead) and only on `right` (behind); 0 and 0 when git cannot count
// them. Callers pass a local branch as left and its upstream as right.
AheadBehind get_ahead_behind(const std::filesystem::path& repository, std::string_view left, std::string_view right);

// What `git rev-list --left-right --count` printed: two decimal counts (a leading '+' allowed).
// Anything but two words gives 0 and 0; a word that is no count, or too large, counts as 0.
AheadBehind parse_ahead_behind(std::string_view output);

// Whether refs/remotes/<reference> exists, for a short remote-tracking name such as "origin/main".
bool remote_tracking_ref_exists(const std::filesystem::path& repository, std::string_view reference);

// The short remote-tracking name ("origin/feature/x") that `text` names as "refs/remotes/...",
// "remotes/..." or already short, when that reference exists. A bare remote name names no branch.
std::optional<std::string> resolve_remote_tracking_ref(const std::filesystem::path& repository, std::string_view text);

// The local branch named after a short remote-tracking name: the part after the remote
// ("origin/feature/x" gives "feature/x"); nothing for the remote's HEAD or without a branch part.
std::optional<std::string> derive_local_branch_from_remote_ref(std::string_view remote_ref);

}  // namespace pelmor::git
