/*
 * Adapts the shared commit sequence functions to git's cherry-pick. One constant describes the
 * command, and start, continue and abort hand it on together with the repository path from the
 * request; start also passes the commit. No state is kept here between the calls.
 */
#include "cherry_pick.h"

#include "git/cli/commit_sequence.h"

namespace pelmor::git {

namespace {

// The placeholder in started_message stays unfilled here, and in_progress names a member of
// SequencerState rather than reading one.
constexpr CommitSequence cherry_pick{.verb = "cherry-pick",
                                     .title = "Cherry-pick",
                                     .start_option = "",
                                     .started_message = "Cherry-picked '{}' onto current branch",
                                     .in_progress = &SequencerState::cherry_pick};

}  // namespace

std::expected<CherryPickResult, GitError> cherry_pick_start(const CherryPickRequest& request) {
  return start_commit_sequence(cherry_pick, request.repo_path, request.commit_hash);
}

std::expected<CherryPickResult, GitError> cherry_pick_continue(const RepoRequest& request) {
  return continue_commit_sequence(cherry_pick, request.repo_path);
}

std::expected<OperationResult, GitError> cherry_pick_abort(const RepoRequest& request) {
  return abort_commit_sequence(cherry_pick, request.repo_path);
}

}  // namespace pelmor::git
