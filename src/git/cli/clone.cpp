/*
 * Turns a clone request into a git clone command and runs it in one of two ways. plan_clone checks
 * the request and clone_command builds the arguments and environment from the plan, for both ways
 * alike. clone_repo does all of it in one call. The other way is split: check_clone_request must
 * come before git starts, because it records whether the target was already there, and
 * run_git_clone_with_progress relies on that when a cancel has to clean up.
 */
#include "clone.h"

#include <system_error>
#include <utility>

#include "branch_name_format.h"
#include "git/clone_destination.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/line_progress_run.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view url_label = "Repository URL";

GitError invalid_branch() { return invalid_input("Invalid branch name format"); }

}  // namespace

std::expected<void, GitError> check_branch_name_format(std::string_view name) {
  auto checked = check_branch_name_outside_repository(name);
  if (checked) return {};
  // Only git's own refusal counts; a git that cannot start or is killed leaves the name to git clone.
  const auto* failed = std::get_if<GitError::CommandFailed>(&checked.error().value);
  if (failed != nullptr && failed->status) return std::unexpected(invalid_branch());
  return {};
}

std::expected<std::optional<std::string>, GitError> normalise_clone_branch(const std::optional<std::string>& branch) {
  if (!branch) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(*branch);
  // An empty or blank field ends like an absent one: clone_command then leaves out "--branch", and
  // git checks out the branch the remote's HEAD names.
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.starts_with('-')) return std::unexpected(invalid_branch());
  if (auto checked = check_branch_name_format(trimmed); !checked) return std::unexpected(std::move(checked.error()));
  return std::string(trimmed);
}

GitCommandLine clone_command(const ClonePlan& plan) {
  std::error_code error;
  fs::path absolute = fs::absolute(plan.target, error);
  // On an error fs::absolute gives back an empty path, so the planned target is used as it is; the
  // "--" before it still keeps git from reading it as an option.
  if (error) absolute = plan.target;
  GitArgumentList arguments = {"clone", "--progress"};
  if (plan.branch) {
    arguments.emplace_back("--branch");
    arguments.push_back(*plan.branch);
  }
  UrlWithoutPassword url = split_url_password(plan.url);
  arguments.emplace_back("--");
  arguments.push_back(std::move(url.url));
  arguments.push_back(absolute.native());
  return with_url_password(std::move(arguments), url.password);
}

std::expected<ClonePlan, GitError> plan_clone(const CloneRequest& request) {
  const std::string url(support::trim_white_space(request.repo_url));
  if (auto valid = validate_git_location(url, url_label); !valid) return std::unexpected(std::move(valid.error()));
  auto branch = normalise_clone_branch(request.branch);
  if (!branch) return std::unexpected(std::move(branch.error()));
  auto target = resolve_clone_destination(url, support::trim_white_space(request.destination));
  if (!target) return std::unexpected(std::move(target.error()));
  return ClonePlan{.url = url, .target = std::move(*target), .branch = std::move(*branch)};
}

std::expected<OperationResult, GitError> clone_repo(const CloneRequest& request) {
  auto plan = plan_clone(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  GitCommandLine command = clone_command(*plan);
  // No working directory is given, since the repository does not exist yet; the absolute target
  // makes the run independent of one.
  auto output = run_git({.kind = GitRunKind::requested,
                         .arguments = std::move(command.arguments),
                         .environment = std::move(command.environment)});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result("Cloned repository to " + path_to_string(plan->target), *output, plan->target);
}

std::expected<CheckedClone, GitError> check_clone_request(const CloneRequest& request) {
  auto plan = plan_clone(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::error_code error;
  // symlink_status looks at a link itself, so a broken link is not "not found". A look-up that
  // fails for another reason, such as a folder that may not be searched, gives a type other than
  // not_found and so also counts as existing.
  const bool existed =
      std::filesystem::symlink_status(plan->target, error).type() != std::filesystem::file_type::not_found;
  return CheckedClone{.plan = std::move(*plan), .target_existed = existed};
}

std::expected<void, std::string> run_git_clone_with_progress(const CheckedClone& clone,
                                                             std::shared_ptr<const std::atomic<bool>> cancel,
                                                             std::function<void(std::string_view line)> on_line) {
  // The caller gets failures as text only, so an exception thrown while the command is built or
  // run is turned into text too.
  try {
    GitCommandLine command = clone_command(clone.plan);
    auto outcome = run_git_reporting_lines({.arguments = std::move(command.arguments),
                                            .environment = std::move(command.environment),
                                            .cancel = std::move(cancel),
                                            .on_line = std::move(on_line)});
    if (!outcome) {
      // Only this kind of error gets the "Clone error" text; the other kinds are reported as a
      // failed launch.
      if (outcome.error().kind == support::ProcessErrorKind::io_failed) {
        return std::unexpected("Clone error: " + outcome.error().message);
      }
      return std::unexpected("Failed to launch git: " + outcome.error().message);
    }
    switch (outcome->end) {
      case LineProgressEnd::succeeded:
        return {};
      case LineProgressEnd::failed:
        return std::unexpected("Clone failed: " + std::string(trim_end(outcome->collected_text)));
      // Success and failure have returned by now, so only a cancel reaches the removal below.
      case LineProgressEnd::cancelled:
        break;
    }
    // git's whole group has ended by now, so nothing writes into the folder while it goes.
    if (!clone.target_existed) {
      // A removal that fails does not change the answer: it stays "Clone cancelled." even if part
      // of the folder is left.
      std::error_code ignored;
      std::filesystem::remove_all(clone.plan.target, ignored);
    }
    return std::unexpected(std::string("Clone cancelled."));
  } catch (const std::exception& failure) {
    return std::unexpected(std::string("Internal error: ") + failure.what());
  }
}

}  // namespace pelmor::git
