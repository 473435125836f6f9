#pragma once
// The message of a commit that did not get made: git leaves the last message it was given in
// COMMIT_EDITMSG, which the window offers to take up again.

#include <expected>
#include <optional>

#include "git/git_error.h"
#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The message in COMMIT_EDITMSG without its "#" comment lines and trimmed, with the file's
// modification time; absent when there is no such file, nothing is left of it, or it is HEAD's
// message (the commit was made).
std::expected<std::optional<CommitMessageRecovery>, GitError> get_commit_message_recovery(const RepoRequest& request);

}  // namespace pelmor::git
