#pragma once
// git clone as the command-line backend runs it, and what every clone of this program shares: the
// check of the requested branch and the argument list, which keeps both the URL and the target
// from being read as options; and the clone of the clone window, which reports git's lines as they
// come and can be cancelled.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_arguments.h"
#include "git/git_error.h"
#include "git/records/clone_requests.h"
#include "git/records/operation_results.h"
#include "git/url_password.h"

namespace pelmor::git {

// Refuses a branch name that `git check-ref-format --branch` refuses ("Invalid branch name
// format"), by check_branch_name_outside_repository. A check that cannot run accepts the name.
std::expected<void, GitError> check_branch_name_format(std::string_view name);

// The branch to clone: none for an absent or blank one, else the trimmed name, refused without a
// process when it starts with '-' and otherwise by check_branch_name_format.
std::expected<std::optional<std::string>, GitError> normalise_clone_branch(const std::optional<std::string>& branch);

// A clone whose request has passed every check: nothing has started yet.
struct ClonePlan {
  std::string url;                    // trimmed
  std::filesystem::path target;       // from resolve_clone_destination, in its own bytes
  std::optional<std::string> branch;  // from normalise_clone_branch
};

// `clone --progress [--branch <branch>] -- <url> <target>`, the target made absolute: after "--",
// and starting with '/', neither can be an option (a destination "--upload-pack=..." would have git
// run that command). The target's bytes go as they are. A password in the URL stays off the
// command line and out of the clone's configuration: git reads it through the run's environment
// (with_url_password).
GitCommandLine clone_command(const ClonePlan& plan);

// The checks of every clone, in the order their refusals come: the URL (validate_git_location),
// the branch, then the destination.
std::expected<ClonePlan, GitError> plan_clone(const CloneRequest& request);

// Plans the clone, then runs one git clone to its end without progress. A failed clone is a
// command failure and removes nothing.
std::expected<OperationResult, GitError> clone_repo(const CloneRequest& request);

// One clone whose request has been checked and whose slot is taken.
struct CheckedClone {
  ClonePlan plan;               // its target's own bytes are the only form given to git and removed
  bool target_existed = false;  // anything was at the target before: a cancel leaves it
};

// The plan, and whether anything is at its target now. A link, even a broken one, counts as there,
// and so does what cannot be looked at: a cancel must never remove what git did not make.
std::expected<CheckedClone, GitError> check_clone_request(const CloneRequest& request);

// Runs git clone, hands each line to `on_line` and watches `cancel`. On a cancel, git's group is
// ended and reaped before a target that did not exist before is removed. The failure texts are
// "Clone failed: " with git's lines, "Clone cancelled.", "Failed to launch git: ", "Clone error: "
// and "Internal error: ".
std::expected<void, std::string> run_git_clone_with_progress(const CheckedClone& clone,
                                                             std::shared_ptr<const std::atomic<bool>> cancel,
                                                             std::function<void(std::string_view line)> on_line);

}  // namespace pelmor::git
