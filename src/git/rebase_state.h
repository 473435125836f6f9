#pragma once
// What a rebase in progress records of itself in the Git directory, named as git's own status
// names it: the branch being rebased (its "head-name") and the commit it replays onto ("onto").

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

struct RebaseNames {
  std::optional<std::string> branch;  // absent for a rebase of a detached HEAD
  std::optional<std::string> onto;
};

// Gives the short name of a full object id, or the id itself when it has none.
using Abbreviate = std::function<std::string(const std::string& object_id)>;

// A state file's content as git's status names it: "refs/heads/topic" as "topic", another ref in
// full, an object id as `abbreviate` shortens it, "detached HEAD" and blank content as nothing.
std::optional<std::string> rebase_state_name(std::string_view content, const Abbreviate& abbreviate);

// The names from "rebase-merge", each file falling back to the one in "rebase-apply" when it is
// missing or blank.
RebaseNames read_rebase_names(const std::filesystem::path& git_directory, const Abbreviate& abbreviate);

// What the rebase state folders of `git_directory` hold, as git's own status tells them apart:
// "rebase-apply" with an "applying" file is `git am` stopped on a patch, not a rebase.
enum class PatchSeries { none, rebase, am };
PatchSeries read_patch_series(const std::filesystem::path& git_directory);

}  // namespace pelmor::git
