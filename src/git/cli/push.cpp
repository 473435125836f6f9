/*
 * Plans a push completely before the push command runs: plan_push settles the branch, then the
 * destination, then the arguments, and each stage can refuse with an error. Both entry points run
 * that plan, one plainly and one following the hooks, and share the two builders of a reply,
 * pushed and refused. A command that failed becomes a reply carrying the analysis of
 * classify_push_failure, while a run that leaves no command result to analyse stays an error.
 */
#include "push.h"

#include <fmt/format.h>

#include <utility>

#include "git/branch_state.h"
#include "git/cli/ref_names.h"
#include "git/error_interpretation.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "git/url_redaction.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view pushed_heads_prefix = "refs/heads/";

// A checked push: its arguments after "git", the message of its success, and the branch the request
// named, which the analysis of a failure reports.
struct PlannedPush {
  fs::path repository;
  GitArgumentList args;
  std::string message;
  std::optional<std::string> requested_branch;
};

// Gives nothing both for an unset key, where git config exits with 1, and for a read that fails
// otherwise. The trim takes off the newline git prints; a key set to nothing comes back as an
// empty string, not as absent.
std::optional<std::string> config_value(const fs::path& repository, const std::string& key) {
  auto value =
      run_git({.kind = GitRunKind::read, .arguments = {"config", "--get", key}, .working_directory = repository});
  if (!value) return std::nullopt;
  return std::string(trim(*value));
}

// The branch to push: the one named, exactly as named, or else the current one.
std::expected<std::string, GitError> selected_push_branch(const fs::path& repository, const PushRequest& request) {
  if (!request.branch_name) {
    auto current = current_branch_name(repository);
    // A detached head can be answered as "HEAD", which is no branch and would otherwise end up in
    // a refspec as refs/heads/HEAD.
    if (!current || *current == "HEAD")
      return std::unexpected(invalid_input("Push is unavailable while HEAD is detached."));
    return std::move(*current);
  }
  const std::string& branch = *request.branch_name;
  // The name check goes first, so a name it refuses does not reach show-ref. The full refs/heads/
  // path with --verify asks for exactly that branch: a tag called v1 does not let a request for
  // branch v1 through.
  const bool exists =
      ensure_valid_branch_name(repository, branch) &&
      run_git({.kind = GitRunKind::read,
               .arguments = {"show-ref", "--verify", "--quiet", fmt::format("{}{}", pushed_heads_prefix, branch)},
               .working_directory = repository});
  if (!exists) return std::unexpected(invalid_input("PELMOR_BRANCH_INVALID"));
  return branch;
}

struct PushDestination {
  std::optional<std::string> remote;
  std::optional<std::string> remote_branch;
};

// Where the branch goes: a branch named without a remote (none, or a blank one) goes to its own
// upstream, as a push without a destination would take the current branch instead; otherwise the
// request's remote and remote branch, as given.
std::expected<PushDestination, GitError> push_destination(const fs::path& repository, const PushRequest& request,
                                                          const std::string& branch) {
  const bool names_remote = request.remote && !trim(*request.remote).empty();
  // Without a named branch the request's destination passes through untouched, even with no
  // remote; plan_push decides what that means.
  if (!request.branch_name || names_remote) return PushDestination{request.remote, request.remote_branch};
  auto remote = config_value(repository, fmt::format("branch.{}.remote", branch));
  auto merge = config_value(repository, fmt::format("branch.{}.merge", branch));
  // The merge setting has to name a branch and not stop at the prefix. "refs/heads/main" is longer
  // than the 11-character prefix and yields "main"; "refs/heads/" has nothing left and
  // "refs/tags/v1" has another prefix, so both are refused.
  if (!remote || !merge || !merge->starts_with(pushed_heads_prefix) || merge->size() == pushed_heads_prefix.size())
    return std::unexpected(invalid_input("PELMOR_BRANCH_NO_UPSTREAM"));
  return PushDestination{std::move(remote), merge->substr(pushed_heads_prefix.size())};
}

std::expected<PlannedPush, GitError> plan_push(const PushRequest& request, bool skip_hooks) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto branch = selected_push_branch(*repository, request);
  if (!branch) return std::unexpected(std::move(branch.error()));
  auto destination = push_destination(*repository, request, *branch);
  if (!destination) return std::unexpected(std::move(destination.error()));
  const std::string remote(trim(destination->remote.value_or("")));
  const std::string remote_branch(trim(destination->remote_branch.value_or("")));
  // The remote is refused in the same way by the argument builder below.
  if (remote_branch.starts_with('-')) return std::unexpected(invalid_input("Remote branch name cannot start with '-'"));
  GitArguments arguments{"push"};
  if (skip_hooks) arguments.add("--no-verify");
  // Forcing applies only to a push of the current branch.
  if (request.force_with_lease && !request.branch_name) arguments.add("--force-with-lease");
  if (request.push_follow_tags) arguments.add("--follow-tags");
  if (request.set_upstream) arguments.add("--set-upstream");
  std::string message = "Pushed changes";
  // A bare "git push" leaves the destination to git's configuration, so a remote branch or an
  // upstream to set would have no remote to belong to and is refused.
  if (remote.empty()) {
    if (!remote_branch.empty() || request.set_upstream)
      return std::unexpected(invalid_input("Publishing requires an explicit remote selection."));
  } else {
    const std::string& target = remote_branch.empty() ? *branch : remote_branch;
    // Both sides are full refs, so a tag of the same name cannot be taken instead and the remote
    // branch need not exist yet: topic with no remote branch gives
    // "refs/heads/topic:refs/heads/topic", with next it gives "refs/heads/topic:refs/heads/next".
    // The prefix would also hide a leading '-' from the builder, which is why the remote branch is
    // checked by itself above.
    arguments.add_revision("Remote name", remote)
        .add_revision("Remote branch name", fmt::format("{0}{1}:{0}{2}", pushed_heads_prefix, *branch, target));
    // A remote given as a URL may carry credentials.
    message = redact_url_passwords(
        fmt::format("{} {}/{}", request.set_upstream ? "Published branch to" : "Pushed changes to", remote, target));
  }
  auto args = arguments.build();
  if (!args) return std::unexpected(std::move(args.error()));
  return PlannedPush{.repository = std::move(*repository),
                     .args = std::move(*args),
                     .message = std::move(message),
                     .requested_branch = request.branch_name};
}

PushResult pushed(const PlannedPush& plan, std::string_view output) {
  const std::string text = redact_url_passwords(output);
  return {.message = plan.message,
          .output = trim(text).empty() ? std::nullopt : std::optional<std::string>(text),
          .repo_path = path_to_string(plan.repository),
          .backend_used = std::string(cli_backend_label),
          .success = true};
}

PushResult refused(const PlannedPush& plan, std::string failure_text, std::optional<int> status) {
  InterpretedGitError interpretation = interpret_cli_error("push", failure_text, status);
  // The interpretation and the analysis both read failure_text, so it may be moved only in the
  // call that follows them.
  PushRejectionAnalysis rejection = classify_push_failure(plan.repository, failure_text, plan.requested_branch);
  return failed_push_result(std::move(rejection), std::move(interpretation), std::move(failure_text),
                            std::string(cli_backend_label));
}

}  // namespace

PushRejectionAnalysis classify_push_failure(const fs::path& repository, std::string_view failure_text,
                                            const std::optional<std::string>& requested_branch) {
  std::optional<std::string> current_branch;
  std::optional<std::string> upstream_branch;
  if (requested_branch) {
    current_branch = *requested_branch;
    // The doubled braces are fmt's escape: for topic this asks for "topic@{upstream}", answered
    // with a short name such as origin/topic. If the arguments or the lookup fail, the upstream
    // stays empty and the analysis still goes ahead.
    auto args = GitArguments({"rev-parse", "--abbrev-ref"})
                    .add_name("Branch name", fmt::format("{}@{{upstream}}", *requested_branch))
                    .build();
    if (args) {
      auto upstream = run_git({.kind = GitRunKind::read, .arguments = *args, .working_directory = repository});
      if (upstream && !trim(*upstream).empty()) upstream_branch = std::string(trim(*upstream));
    }
  } else {
    current_branch = current_branch_name(repository);
    if (current_branch == "HEAD") current_branch.reset();
    upstream_branch = upstream_branch_name(repository);
  }
  return analyse_push_rejection(path_to_string(repository), std::move(current_branch), std::move(upstream_branch),
                                interpret_cli_error("push", failure_text, std::nullopt));
}

std::expected<PushResult, GitError> push_changes(const PushRequest& request) {
  auto plan = plan_push(request, false);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto output =
      run_git({.kind = GitRunKind::requested, .arguments = plan->args, .working_directory = plan->repository});
  if (output) return pushed(*plan, *output);
  // Only a failed command has text to analyse; any other error is handed on as it is.
  const auto* failed = std::get_if<GitError::CommandFailed>(&output.error().value);
  if (failed == nullptr) return std::unexpected(std::move(output.error()));
  return refused(*plan, failed->stderr_text, failed->status);
}

std::expected<GitHookAttemptResult<PushResult>, GitError> push_changes_with_progress(
    const PushRequest& request, bool skip_hooks, const HookProgressCallback& progress) {
  auto plan = plan_push(request, skip_hooks);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto output = run_git_with_hook_progress(plan->repository, plan->args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  // Git names a remote's URL as it was configured, credentials and all.
  if (output->output) output->output = redact_url_passwords(*output->output);
  // Asked before the exit code is looked at, since a push stopped by its hook would otherwise be
  // analysed as an ordinary failed push. The passwords have to be redacted earlier still, as the
  // hook's reply is made from the same output.
  if (auto rejection = hook_failure(*output, "pre-push", true))
    return GitHookAttemptResult<PushResult>{std::move(*rejection)};
  PushResult result = output->succeeded() ? pushed(*plan, output->output.value_or(""))
                                          : refused(*plan, output->output.value_or(""), output->exit_code);
  return GitHookAttemptResult<PushResult>{
      GitHookAttemptCompleted<PushResult>{.result = std::move(result), .output_truncated = output->output_truncated}};
}

}  // namespace pelmor::git
