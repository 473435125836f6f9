#include "branches.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "git/branch_state.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

// Fields separated by 0x1F: a branch name may hold any other separator. The upstream's tracking
// state comes with the list, counted by the same git run, so that no branch costs a process of
// its own. Listed by for-each-ref, in the order of the full names as the in-process list has
// them: it starts no program a configuration could name, so the run needs no look-up of those
// first (which "git branch" did, a second process for every list).
constexpr std::string_view branch_format =
    "--format=%(refname)%1f%(HEAD)%1f%(upstream:short)%1f%(upstream)%1f"
    "%(upstream:track,nobracket)";

// Where a local branch with an upstream stands. `full_upstream` is the reference its upstream
// resolves to (a remote-tracking branch, or a local branch when the remote is "."); `track` is
// git's "ahead 1, behind 2", "ahead 1", "behind 2", "gone" or nothing (even with it). An upstream
// whose branch is gone is missing.
void read_tracking(BranchInfo& branch, std::string_view full_upstream, std::string_view track) {
  if (full_upstream.empty() || track == "gone") {
    branch.upstream_status = UpstreamStatus::missing;
    return;
  }
  branch.upstream_status = UpstreamStatus::tracked;
  std::string_view ahead = "0";
  std::string_view behind = "0";
  const std::vector<std::string_view> words = split_words(track);
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    std::string_view count = words[i + 1];
    if (count.ends_with(',')) count.remove_suffix(1);
    if (words[i] == "ahead") ahead = count;
    if (words[i] == "behind") behind = count;
  }
  const AheadBehind counts = parse_ahead_behind(fmt::format("{} {}", ahead, behind));
  branch.ahead = counts.ahead;
  branch.behind = counts.behind;
}

}  // namespace

std::expected<std::vector<BranchInfo>, GitError> get_branches(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"for-each-ref", std::string(branch_format), "refs/heads/", "refs/remotes/"},
                         .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));

  std::vector<BranchInfo> branches;
  for (const std::string_view line : nonblank_lines(*output)) {
    const std::vector<std::string_view> fields = split_fields(line, 5);
    if (fields.empty()) continue;
    const std::string_view full_name = trim(fields[0]);
    if (!full_name.starts_with("refs/heads/") && !full_name.starts_with("refs/remotes/")) continue;
    // A remote's HEAD names one of its branches, which is listed itself.
    if (full_name.starts_with("refs/remotes/") && full_name.ends_with("/HEAD")) continue;
    // The name is the reference's own: git's short form says "heads/main" where a tag main is there too.
    const bool remote = full_name.starts_with("refs/remotes/");
    BranchInfo branch{.name = std::string(full_name.substr(remote ? 13 : 11)),
                      .is_current = fields.size() > 1 && trim(fields[1]) == "*",
                      .is_remote = remote};
    const auto field = [&fields](std::size_t i) { return i < fields.size() ? trim(fields[i]) : std::string_view(); };
    if (!branch.is_remote && !field(2).empty()) {
      branch.upstream = std::string(field(2));
      read_tracking(branch, field(3), field(4));
    }
    branches.push_back(std::move(branch));
  }
  return branches;
}

}  // namespace pelmor::git
