/*
 * Runs git reset for a request: the path and target are checked first, the mode is turned into its
 * flag, and the reply repeats mode and target. Each step that fails ends the call with its own
 * error, so git is not started on a blank target.
 */
#include "reset.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

struct ModeWords {
  std::string_view flag;
  std::string_view name;
};

// The switch has no default, so a compiler can warn about an enumerator without a case. A value
// outside the enumeration reaches the abort instead of running git with a wrong flag.
ModeWords mode_words(ResetMode mode) {
  switch (mode) {
    case ResetMode::soft:
      return {"--soft", "soft"};
    case ResetMode::mixed:
      return {"--mixed", "mixed"};
    case ResetMode::hard:
      return {"--hard", "hard"};
  }
  std::abort();
}

}  // namespace

std::expected<OperationResult, GitError> reset(const ResetRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string target(support::trim_white_space(request.target));
  if (target.empty()) return std::unexpected(invalid_input("Reset target is required"));
  const ModeWords mode = mode_words(request.mode);
  // The "--" that ends the list makes git take the target as a commit, never as a path.
  auto args = GitArguments{"reset", mode.flag}.add_name("Reset target", target).add_paths({}).build();
  if (!args) return std::unexpected(std::move(args.error()));
  auto reset_done =
      run_git({.kind = GitRunKind::requested, .arguments = std::move(*args), .working_directory = *repository});
  if (!reset_done) return std::unexpected(std::move(reset_done.error()));
  return operation_result(fmt::format("Reset ({}) to {}", mode.name, target), "", *repository);
}

}  // namespace pelmor::git
