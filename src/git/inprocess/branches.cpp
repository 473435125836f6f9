/*
 * Builds the branch list from one reference listing, and hands the whole request to the command
 * line when opening the repository, listing its references or reading the upstream settings fails.
 * read_branches walks that listing twice, first for local branches and then for remote-tracking
 * ones, and fill_upstream compares each local branch with its upstream using the settings read
 * beforehand. Trouble with a single upstream does not end the list: that entry just carries less.
 */
#include "branches.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "branch_upstreams.h"
#include "library_error.h"
#include "reference_listing.h"
#include "repository.h"

namespace pelmor::git::inprocess {

namespace {

// Caps instead of wrapping: with a 64-bit size_t, 4294967296 commits give 4294967295, where the
// bare cast would give 0.
std::uint32_t count_of(std::size_t commits) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(commits, std::numeric_limits<std::uint32_t>::max()));
}

void fill_upstream(BranchInfo& branch, git_repository& repository, const UpstreamSettings& settings,
                   const std::string& reference, const git_oid& tip) {
  const auto configured = branch_upstream(repository, settings, reference);
  if (!configured) return;
  branch.upstream = configured->short_name;
  git_oid upstream{};
  // An upstream that is configured but does not resolve still shows its short name, with the
  // status missing and no counts.
  if (git_reference_name_to_id(&upstream, &repository, configured->reference.c_str()) < 0) {
    branch.upstream_status = UpstreamStatus::missing;
    return;
  }
  branch.upstream_status = UpstreamStatus::tracked;
  // Equal tips need no walk through the history; ahead and behind keep their initial values.
  if (git_oid_equal(&tip, &upstream)) return;
  std::size_t ahead = 0;
  std::size_t behind = 0;
  // The status stays tracked when the comparison fails, so counts left untouched here do not prove
  // that both tips are equal.
  if (git_graph_ahead_behind(&ahead, &behind, &repository, &tip, &upstream) < 0) return;
  branch.ahead = count_of(ahead);
  branch.behind = count_of(behind);
}

std::expected<std::vector<BranchInfo>, LibraryError> read_branches(const RepoRequest& request) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  git_repository& opened = **repository;
  auto references = list_references(opened);
  if (!references) return std::unexpected(std::move(references.error()));
  const auto head = head_branch_reference(opened);
  // One read of the configuration for the whole list.
  auto settings = read_upstream_settings(opened);
  if (!settings) return std::unexpected(std::move(settings.error()));

  std::vector<BranchInfo> branches;
  for (const auto& reference : *references) {
    if (!reference.starts_with(local_branch_prefix)) continue;
    BranchInfo branch{.name = std::string(reference.short_name()), .is_current = head == reference.name};
    fill_upstream(branch, opened, *settings, reference.name, reference.target);
    branches.push_back(std::move(branch));
  }
  for (const auto& reference : *references) {
    // The slash matters: "origin/HEAD" is skipped, while "origin/OLDHEAD" stays in the list.
    if (!reference.starts_with(remote_branch_prefix) || reference.short_name().ends_with("/HEAD")) continue;
    branches.push_back({.name = std::string(reference.short_name()), .is_remote = true});
  }
  return branches;
}

}  // namespace

std::expected<std::vector<BranchInfo>, GitError> get_branches(const RepoRequest& request,
                                                              const GitOperationHandler& command_line) {
  auto branches = read_branches(request);
  if (!branches) return command_line.get_branches(request);
  return std::move(*branches);
}

}  // namespace pelmor::git::inprocess
