/*
 * Turns pull, push and fetch requests into errors without running git. Only analyze_pull reads its
 * request: it checks the path, then hands it to build_pull_analysis, whose error it returns
 * unchanged.
 */
#include "pending_operations.h"

#include <string_view>

#include "git/input_checks.h"

namespace pelmor::git {

namespace {

GitError not_implemented(std::string_view operation) {
  // The copy into std::string is what lets + join the text: "push_changes" gives "push_changes is
  // not implemented in this version".
  return io_error(std::string(operation) + " is not implemented in this version");
}

}  // namespace

std::expected<PullAnalysis, GitError> build_pull_analysis(const std::filesystem::path&) {
  return std::unexpected(not_implemented("build_pull_analysis"));
}

// A bad path fails with its own error first; a good one yields the error naming
// build_pull_analysis, not analyze_pull.
std::expected<PullAnalysis, GitError> analyze_pull(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(repository.error());
  return build_pull_analysis(*repository);
}

// Stand-ins, one line each, until each operation's body lands.
// clang-format off
std::expected<OperationResult, GitError> pull_changes(const RepoRequest&) { return std::unexpected(not_implemented("pull_changes")); }
// The request is never read, so a bad path gets this same error.
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest&) { return std::unexpected(not_implemented("pull_with_strategy")); }
std::expected<PushResult, GitError> push_changes(const PushRequest&) { return std::unexpected(not_implemented("push_changes")); }
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest&) { return std::unexpected(not_implemented("fetch_remote")); }
// clang-format on

}  // namespace pelmor::git
