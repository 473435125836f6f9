#pragma once
// Pushing a local branch through git: which branch goes where, the command line, and a refused or
// failed push analysed for the page, which turns the analysis into a next step. A failed push is a
// reply (success false), not an error.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"

namespace pelmor::git {

// Pushes the request's branch (the current one when it names none) to the request's remote and
// remote branch, or, for a named branch without a remote, to that branch's upstream. Refused before
// git runs: a detached head without a named branch, a named branch that does not exist or has no
// usable upstream, a remote branch or an upstream to set without a remote, and a remote or remote
// branch that starts with '-'.
std::expected<PushResult, GitError> push_changes(const PushRequest& request);

// As push_changes with the page following the hooks. With `skip_hooks` the pre-push hook does not
// run; a refusing pre-push hook is "hookRejected", with a retry without hooks offered.
std::expected<GitHookAttemptResult<PushResult>, GitError> push_changes_with_progress(
    const PushRequest& request, bool skip_hooks, const HookProgressCallback& progress);

// Why the push failed, from git's text of the failure; the branch and upstream named are those of
// `requested_branch` when the request named one, else of the current branch.
PushRejectionAnalysis classify_push_failure(const std::filesystem::path& repository, std::string_view failure_text,
                                            const std::optional<std::string>& requested_branch);

}  // namespace pelmor::git
