#pragma once
// The submodule rows of the working-tree status, the probes they are made of, and the refusal of
// file operations on a path that is a submodule's commit reference (gitlink).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "git/git_error.h"
#include "git/records/status_replies.h"

namespace pelmor::git {

// One row per submodule that ".gitmodules", the index or HEAD names, sorted by path. With
// `dirty_paths`, a submodule is dirty when its path is in the set and no status runs inside it.
// The superproject is read in a few runs for all submodules; each submodule's own HEAD, branch,
// upstream and changes are asked inside it. A configured path outside the work tree gets a
// missing row and no run. Never fails: what cannot be read is left absent or false.
std::vector<SubmoduleStatus> collect_submodules_for_status(
    const std::filesystem::path& repository, const std::optional<std::unordered_set<std::string>>& dirty_paths);

// Probes of one submodule at `path` of `repository`; none fails.
std::optional<std::string> submodule_index_commit(const std::filesystem::path& repository, std::string_view path);
std::optional<std::string> submodule_head_commit(const std::filesystem::path& repository, std::string_view path);
std::optional<std::string> submodule_checked_out_commit(const std::filesystem::path& repository, std::string_view path);
// The first character `git submodule status` writes: ' ', '-' (not initialised), '+' (another
// commit checked out) or 'U' (unmerged).
std::optional<char> submodule_status_prefix(const std::filesystem::path& repository, std::string_view path);
std::optional<std::string> submodule_current_branch(const std::filesystem::path& repository, std::string_view path);
bool submodule_is_dirty(const std::filesystem::path& repository, std::string_view path);

// Refuses `path` when the index or HEAD records it as a submodule commit.
std::expected<void, GitError> reject_gitlink_file_operation(const std::filesystem::path& repository,
                                                            std::string_view path);

}  // namespace pelmor::git
