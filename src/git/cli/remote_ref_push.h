#pragma once
// Pushing a tag to a remote and deleting a tag or a branch there, through git push. Each names the
// full reference on the remote (refs/tags/..., refs/heads/...), so that a tag and a branch of one
// name are never taken for each other. The variants with progress let the window follow the
// pre-push hook, whose refusal is a reply that offers a retry without hooks.

#include <expected>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

std::expected<OperationResult, GitError> push_tag(const PushTagRequest& request);
std::expected<OperationResult, GitError> delete_remote_tag(const DeleteRemoteTagRequest& request);
// A branch the remote no longer has is refused with a hint to fetch.
std::expected<OperationResult, GitError> delete_remote_branch(const DeleteRemoteBranchRequest& request);

// With `skip_hooks`, git push runs with --no-verify.
std::expected<GitHookAttemptResult<OperationResult>, GitError> push_tag_with_progress(
    const PushTagRequest& request, bool skip_hooks, const HookProgressCallback& progress);
std::expected<GitHookAttemptResult<OperationResult>, GitError> delete_remote_tag_with_progress(
    const DeleteRemoteTagRequest& request, bool skip_hooks, const HookProgressCallback& progress);
std::expected<GitHookAttemptResult<OperationResult>, GitError> delete_remote_branch_with_progress(
    const DeleteRemoteBranchRequest& request, bool skip_hooks, const HookProgressCallback& progress);

}  // namespace pelmor::git
