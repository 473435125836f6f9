#pragma once
// Committing the staged changes through git, from a message the user wrote. The message goes to git
// through a temporary file that only this user can read and that is removed when the run ends.

#include <expected>
#include <stop_token>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Commits with the window following the hooks: "committed", or "hookRejected" naming the last hook
// that failed (a refusal of pre-commit or commit-msg can be bypassed by skipping hooks). The message
// is trimmed; a blank one is refused. Signs with -S when commit.gpgsign says so. Once `stop` is
// requested, git's process group (its hooks and what they left running) is ended and the commit
// fails as Io.
std::expected<CommitAttemptResult, GitError> commit_changes_with_progress(const CommitRequest& request,
                                                                          const HookProgressCallback& progress,
                                                                          std::stop_token stop = {});

// Removes the message files that runs killed during a commit left in the temporary folder: this
// user's files of the commit's own naming whose process is gone.
void remove_abandoned_commit_message_files();

// Commits without progress; a refusing hook is a failure of git like any other.
std::expected<OperationResult, GitError> commit_changes(const CommitRequest& request);

}  // namespace pelmor::git
