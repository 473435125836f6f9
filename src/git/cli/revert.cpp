/*
 * Binds the shared commit-sequence functions to git revert: the three entry points differ only in
 * the step they call, and all pass the same constant description.
 */
#include "revert.h"

#include "git/cli/commit_sequence.h"

namespace pelmor::git {

namespace {

// The last field is a pointer to member, so the shared code can read the revert flag from a
// SequencerState without knowing which operation it serves.
constexpr CommitSequence revert{.verb = "revert",
                                .title = "Revert",
                                .start_option = "--no-edit",
                                .started_message = "Reverted '{}'",
                                .in_progress = &SequencerState::revert};

}  // namespace

std::expected<CherryPickResult, GitError> revert_commit_start(const RevertCommitRequest& request) {
  return start_commit_sequence(revert, request.repo_path, request.commit_hash);
}

std::expected<CherryPickResult, GitError> revert_continue(const RepoRequest& request) {
  return continue_commit_sequence(revert, request.repo_path);
}

std::expected<OperationResult, GitError> revert_abort(const RepoRequest& request) {
  return abort_commit_sequence(revert, request.repo_path);
}

}  // namespace pelmor::git
