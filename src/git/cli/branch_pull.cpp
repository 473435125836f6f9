/*
 * Moves a local branch to its upstream's commit by comparing two commit ids, with no merge.
 * pull_branch first checks that the branch exists, is checked out nowhere and has a usable
 * upstream, so those refusals come before anything is fetched. fetch_upstream_commit then brings
 * the commit in and returns its id, and the local id is set against it: equal, behind, ahead or
 * divergent. The local branch is written only when it is behind. The remote-tracking reference may
 * already have moved by then, also when the answer is a refusal.
 */
#include "branch_pull.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/records/interpreted_git_error.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view heads_prefix = "refs/heads/";

GitError code(std::string_view name) { return invalid_input(std::string(name)); }

// The text comes back as git printed it, line end included; callers that want a single value trim
// it.
std::expected<std::string, GitError> git_output(const fs::path& repository, GitArgumentList args) {
  return run_git({.kind = GitRunKind::requested, .arguments = std::move(args), .working_directory = repository});
}

// The process id and the time keep the references of calls running at once apart.
std::string temporary_reference() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0, so the number carries no minus sign. Process 4242 at 1500
  // nanoseconds gives "refs/pelmor/fetch/4242-1500", which is neither a branch nor a
  // remote-tracking reference.
  const auto nanoseconds = std::max<std::int64_t>(0, std::chrono::nanoseconds(since_epoch).count());
  return fmt::format("refs/pelmor/fetch/{}-{}", ::getpid(), nanoseconds);
}

// Matches git's exact wording, case included. A failure worded otherwise is not recognised, and
// the callers then return git's own error; errors that are not CommandFailed never match.
bool failed_with(const GitError& error, std::initializer_list<std::string_view> texts) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  if (failed == nullptr) return false;
  for (std::string_view text : texts) {
    if (failed->stderr_text.find(text) != std::string::npos) return true;
  }
  return false;
}

// Compares whole lines of the porcelain list, so "branch refs/heads/topic-2" does not count for
// "topic". A work tree with a detached head has no branch line and cannot match.
bool checked_out_anywhere(std::string_view worktrees, std::string_view local_ref) {
  const std::string wanted = fmt::format("branch {}", local_ref);
  std::size_t start = 0;
  while (start <= worktrees.size()) {
    // A last line without a line end stops at the text's size. For "a\nb" the starts are 0 and 2,
    // then 4, which is past size 3 and ends the loop.
    const std::size_t end = std::min(worktrees.find('\n', start), worktrees.size());
    if (worktrees.substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

// The remote and the merged branch of the branch's upstream configuration.
struct Upstream {
  // A configured remote, or "." when the upstream is a branch of this same repository.
  std::string remote;
  // The full name on the remote's side, such as "refs/heads/main".
  std::string merge;
};

std::expected<Upstream, GitError> configured_upstream(const fs::path& repository, std::string_view branch) {
  auto remote = git_output(repository, {"config", "--get", fmt::format("branch.{}.remote", branch)});
  auto merge = git_output(repository, {"config", "--get", fmt::format("branch.{}.merge", branch)});
  // `config --get` fails for a setting that is absent, and other failures of it are answered the
  // same way.
  if (!remote || !merge) return std::unexpected(code("PELMOR_BRANCH_NO_UPSTREAM"));
  Upstream upstream{.remote = std::string(trim(*remote)), .merge = std::string(trim(*merge))};
  // The prefix has 11 characters, so at least one more must follow. The value goes into a refspec,
  // where a line break has no place.
  if (upstream.remote.empty() || upstream.merge.size() <= heads_prefix.size() ||
      !upstream.merge.starts_with(heads_prefix) || upstream.merge.find('\n') != std::string::npos) {
    return std::unexpected(code("PELMOR_BRANCH_NO_UPSTREAM"));
  }
  return upstream;
}

// Fetches the upstream branch into a temporary reference (and the remote-tracking reference along
// with it), removes the reference again and answers the commit it held.
std::expected<std::string, GitError> fetch_upstream_commit(const fs::path& repository, const Upstream& upstream,
                                                           std::string_view tracking_ref) {
  const std::string temporary = temporary_reference();
  // The empty refmap keeps git from updating any reference but those named here.
  GitArgumentList fetch = {"fetch",     "--no-tags",     "--no-write-fetch-head",
                           "--refmap=", upstream.remote, fmt::format("+{}:{}", upstream.merge, temporary)};
  // With remote "." the tracking reference is itself a local branch, and the forced "+" would
  // overwrite it. For "origin" the extra refspec is, for example,
  // "+refs/heads/main:refs/remotes/origin/main", which also follows a rewritten upstream.
  if (upstream.remote != "." && tracking_ref.starts_with("refs/remotes/"))
    fetch.push_back(fmt::format("+{}:{}", upstream.merge, tracking_ref));
  const auto remove_temporary = [&] { return git_output(repository, {"update-ref", "-d", temporary}); };
  if (auto fetched = git_output(repository, std::move(fetch)); !fetched) {
    (void)remove_temporary();  // the fetch's failure is the one to report
    if (failed_with(fetched.error(), {"couldn't find remote ref", "not our ref"}))
      return std::unexpected(code("PELMOR_BRANCH_UPSTREAM_MISSING"));
    return std::unexpected(std::move(fetched.error()));
  }
  auto commit = git_output(repository, {"rev-parse", "--verify", temporary + "^{commit}"});
  // Removed before the result of rev-parse is looked at, so the reference does not stay behind
  // when that failed; the id had to be read first.
  auto removed = remove_temporary();
  if (!commit) return std::unexpected(std::move(commit.error()));
  if (!removed) return std::unexpected(std::move(removed.error()));
  return std::string(trim(*commit));
}

// Exit status 1 means no, and a git that fails otherwise is read as no too, so the branch is not
// moved on a doubtful answer.
bool is_ancestor(const fs::path& repository, const std::string& ancestor, const std::string& descendant) {
  return run_git({.kind = GitRunKind::read,
                  .arguments = {"merge-base", "--is-ancestor", ancestor, descendant},
                  .working_directory = repository})
      .has_value();
}

}  // namespace

std::expected<BranchPullResult, GitError> pull_branch(const PullBranchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const fs::path& folder = *repository;
  const std::string& branch = request.branch_name;
  const std::string local_ref = fmt::format("{}{}", heads_prefix, branch);
  // The name is checked before it is looked up as a reference. Whatever fails in either step gives
  // the one code below.
  const bool exists =
      ensure_valid_branch_name(folder, branch) && run_git({.kind = GitRunKind::read,
                                                           .arguments = {"show-ref", "--verify", "--quiet", local_ref},
                                                           .working_directory = folder});
  if (!exists) return std::unexpected(code("PELMOR_BRANCH_INVALID"));

  auto worktrees = git_output(folder, {"worktree", "list", "--porcelain"});
  if (!worktrees) return std::unexpected(std::move(worktrees.error()));
  if (checked_out_anywhere(*worktrees, local_ref)) return std::unexpected(code("PELMOR_BRANCH_CHECKED_OUT"));

  auto upstream = configured_upstream(folder, branch);
  if (!upstream) return std::unexpected(std::move(upstream.error()));
  // "." is no configured remote, so get-url would fail for it. The command reads configuration and
  // contacts nobody.
  if (upstream->remote != "." && !git_output(folder, {"remote", "get-url", upstream->remote}))
    return std::unexpected(code("PELMOR_BRANCH_UPSTREAM_MISSING"));
  // Empty when the remote's fetch settings do not cover the branch; then only the temporary
  // reference is fetched.
  auto tracking = git_output(folder, {"for-each-ref", "--format=%(upstream)", local_ref});
  if (!tracking) return std::unexpected(std::move(tracking.error()));

  auto fetched = fetch_upstream_commit(folder, *upstream, trim(*tracking));
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  // Read after the fetch, which can take long, so that a commit made meanwhile is part of the
  // comparison.
  auto local = git_output(folder, {"rev-parse", "--verify", local_ref + "^{commit}"});
  if (!local) return std::unexpected(std::move(local.error()));
  const std::string local_commit(trim(*local));

  const auto answer = [](BranchPullState state) {
    return BranchPullResult{.state = state, .backend_used = std::string(cli_backend_label)};
  };
  // Has to come first: git counts a commit as its own ancestor, so equal ids would otherwise be
  // answered as `updated`.
  if (local_commit == *fetched) return answer(BranchPullState::up_to_date);
  if (is_ancestor(folder, local_commit, *fetched)) {
    // Without "+": git itself refuses anything but a fast-forward, and a branch checked out meanwhile.
    auto moved = git_output(
        folder, {"fetch", "--no-tags", "--no-write-fetch-head", ".", fmt::format("{}:{}", *fetched, local_ref)});
    if (!moved) {
      // A work tree may have checked the branch out since the list was read; that gives the same
      // code as the earlier check.
      if (failed_with(moved.error(), {"checked out", "current branch"}))
        return std::unexpected(code("PELMOR_BRANCH_CHECKED_OUT"));
      return std::unexpected(std::move(moved.error()));
    }
    return answer(BranchPullState::updated);
  }
  if (is_ancestor(folder, *fetched, local_commit)) return answer(BranchPullState::ahead_only);
  // Neither commit contains the other. If A is the parent of both B and C, a local B and an
  // upstream C end here, while local A with upstream B moves and local B with upstream A is ahead
  // only.
  return std::unexpected(code("PELMOR_BRANCH_DIVERGENT"));
}

}  // namespace pelmor::git
