#include "branches.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::uint32_t count_of(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Commits only on the branch and only on its upstream; 0 and 0 when git cannot count them.
std::pair<std::uint32_t, std::uint32_t> ahead_behind(const fs::path& repository, const std::string& branch,
                                                     const std::string& upstream) {
  auto output = run_git({.arguments = {"rev-list", "--left-right", "--count", branch + "..." + upstream, "--"},
                         .working_directory = repository});
  if (!output) return {0, 0};
  const std::vector<std::string_view> counts = split_words(*output);
  if (counts.size() != 2) return {0, 0};
  return {count_of(counts[0]), count_of(counts[1])};
}

}  // namespace

std::expected<std::vector<BranchInfo>, GitError> get_branches(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // Fields separated by 0x1F: a branch name may hold any other separator.
  auto output =
      run_git({.arguments = {"branch", "-a", "--format=%(refname)%1f%(refname:short)%1f%(HEAD)%1f%(upstream:short)"},
               .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));

  std::vector<BranchInfo> branches;
  for (const std::string_view line : nonblank_lines(*output)) {
    const std::vector<std::string_view> fields = split_fields(line, 4);
    if (fields.size() < 2) continue;
    const std::string_view full_name = trim(fields[0]);
    if (!full_name.starts_with("refs/")) continue;
    BranchInfo branch{.name = std::string(trim(fields[1])),
                      .is_current = fields.size() > 2 && trim(fields[2]) == "*",
                      .is_remote = full_name.starts_with("refs/remotes/")};
    const std::string_view upstream = fields.size() > 3 ? trim(fields[3]) : std::string_view();
    if (!branch.is_remote && !upstream.empty()) {
      branch.upstream = std::string(upstream);
      const std::string tracking = "refs/remotes/" + *branch.upstream;
      if (try_rev_parse(*repository, tracking)) {
        branch.upstream_status = UpstreamStatus::tracked;
        std::tie(branch.ahead, branch.behind) = ahead_behind(*repository, std::string(full_name), tracking);
      } else {
        branch.upstream_status = UpstreamStatus::missing;
      }
    }
    branches.push_back(std::move(branch));
  }
  return branches;
}

}  // namespace pelmor::git
