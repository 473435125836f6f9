/*
 * Turns the state files of a stopped rebase into display names, and tells a rebase from a stopped
 * `git am`. Each file's raw text passes through rebase_state_name, whose empty result sends the
 * search on to the next folder.
 */
#include "git/rebase_state.h"

#include "git/file_reads.h"
#include "git/record_fields.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

std::optional<std::string> rebase_state_name(std::string_view content, const Abbreviate& abbreviate) {
  const std::string_view name = support::trim_white_space(content);
  if (name.empty() || name == "detached HEAD") return std::nullopt;
  constexpr std::string_view branch_prefix = "refs/heads/";
  if (name.starts_with(branch_prefix)) return std::string(name.substr(branch_prefix.size()));
  // Tested after the branch prefix, so only a bare id reaches `abbreviate`; "refs/tags/v1" falls
  // through whole.
  if (is_object_id(name)) return abbreviate(std::string(name));
  return std::string(name);
}

RebaseNames read_rebase_names(const fs::path& git_directory, const Abbreviate& abbreviate) {
  const auto named = [&](std::string_view file) -> std::optional<std::string> {
    for (const char* folder : {"rebase-merge", "rebase-apply"}) {
      auto content = read_file_text(git_directory / folder / file);
      if (!content) continue;
      if (auto name = rebase_state_name(*content, abbreviate)) return name;
    }
    return std::nullopt;
  };
  return {.branch = named("head-name"), .onto = named("onto")};
}

PatchSeries read_patch_series(const fs::path& git_directory) {
  std::error_code ignored;
  // A check that fails with an error reads as absent instead of throwing. "rebase-apply" decides
  // first here, while the names prefer "rebase-merge".
  if (fs::exists(git_directory / "rebase-apply", ignored)) {
    return fs::exists(git_directory / "rebase-apply" / "applying", ignored) ? PatchSeries::am : PatchSeries::rebase;
  }
  return fs::exists(git_directory / "rebase-merge", ignored) ? PatchSeries::rebase : PatchSeries::none;
}

}  // namespace pelmor::git
