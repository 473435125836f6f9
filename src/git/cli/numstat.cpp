/*
 * Counts the added and removed lines of one file by running a git diff with --numstat and summing
 * the entries it prints. A staged request compares the index with HEAD, an unstaged one the work
 * tree with the index. A staged rename adds its source path to the run.
 */
#include "numstat.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "git/git_arguments.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/porcelain_output.h"
#include "git/work_tree_paths.h"
#include "staged_rename.h"

namespace pelmor::git {

namespace {

// Compares by subtraction, as the sum itself could wrap around: with 4294967290 and 10 only 5 are
// left, so the result is 4294967295.
std::uint32_t saturating_add(std::uint32_t sum, std::uint32_t value) {
  constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
  return value > largest - sum ? largest : sum + value;
}

}  // namespace

std::expected<NumstatResult, GitError> get_numstat(const NumstatRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto path = requested_file_path(request.file_path);
  if (!path) return std::unexpected(std::move(path.error()));
  GitArgumentList args = request.staged ? GitArgumentList{"diff", "--cached", "--numstat", "--no-textconv", "-z"}
                                        : GitArgumentList{"diff-files", "--numstat", "--no-textconv", "-z"};
  // A staged rename counts the lines it changed, as git counts it, not its whole content as added.
  const auto source = request.staged ? staged_rename_source(*repository, *path) : std::nullopt;
  // -M can pair a rename only when both sides are within the pathspecs, hence the source is listed
  // beside the path.
  if (source) args.emplace_back("-M");
  args.emplace_back("--");
  if (source) std::ranges::copy(own_entry_pathspecs(*source), std::back_inserter(args));
  std::ranges::copy(own_entry_pathspecs(*path), std::back_inserter(args));
  auto output =
      run_git({.kind = GitRunKind::read, .arguments = args, .working_directory = *repository, .optional_locks = false});
  if (!output) return std::unexpected(std::move(output.error()));
  NumstatResult result{.file_path = std::move(*path)};
  // Without entries, as for an unchanged file, both counts keep their starting value.
  for (const auto& entry : parse_numstat(*output)) {
    result.additions = saturating_add(result.additions, entry.additions);
    result.deletions = saturating_add(result.deletions, entry.deletions);
  }
  return result;
}

}  // namespace pelmor::git
