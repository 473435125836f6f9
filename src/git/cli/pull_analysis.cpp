/*
 * Gathers what is known of a branch into one PullAnalysis and then decides from it: the status
 * supplies the branch, the local changes and the operations under way, and separate lookups supply
 * the upstream and the counts. The record has to be filled before pull_decision runs, as that
 * function is given nothing else. The state it returns also picks the message.
 */
#include "pull_analysis.h"

#include <string_view>

#include "git/branch_state.h"
#include "git/cli/status.h"
#include "git/input_checks.h"
#include "git/operation_result.h"

namespace pelmor::git {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new state; until it gets a case here, such a state would read as up to date.
std::string_view state_message(PullState state) {
  switch (state) {
    case PullState::detached_head:
      return "Pull is unavailable while HEAD is detached.";
    case PullState::operation_in_progress:
      return "Finish or abort the current merge, rebase, cherry-pick, or revert before pulling.";
    case PullState::no_upstream:
      return "This branch does not have an upstream configured.";
    case PullState::blocked_dirty_worktree:
      return "Commit, stash, or discard local changes before integrating remote changes.";
    case PullState::divergent:
      return "This branch and its upstream both have unique commits. Choose rebase or merge before integrating.";
    case PullState::ahead_only:
      return "This branch only has local commits. Push it instead of pulling.";
    case PullState::behind_only:
      return "Remote changes are available and can be fast-forwarded into this branch.";
    case PullState::up_to_date:
      break;
  }
  return "This branch is already up to date with its upstream.";
}

}  // namespace

std::expected<PullAnalysis, GitError> build_pull_analysis(const std::filesystem::path& repository) {
  PullAnalysis analysis{.repo_path = path_to_string(repository)};
  auto status = get_repo_status({.repo_path = analysis.repo_path});
  if (!status) return std::unexpected(std::move(status.error()));
  analysis.current_branch = status->current_branch ? status->current_branch : current_branch_name(repository);
  analysis.upstream_branch = upstream_branch_name(repository);
  // The status names a detached head "detached@<id>", which could also be a branch's name: its own
  // flag says which it is.
  const bool detached = status->detached_head || analysis.current_branch == "HEAD";
  // With either name missing, or on a detached head, ahead and behind keep the record's initial
  // values.
  if (analysis.current_branch && analysis.upstream_branch && !detached) {
    const AheadBehind counts = get_ahead_behind(repository, *analysis.current_branch, *analysis.upstream_branch);
    analysis.ahead = counts.ahead;
    analysis.behind = counts.behind;
  }
  analysis.has_staged_changes = !status->staged_files.empty();
  // Staged files count here too, and one unversioned file is enough: with nothing staged or
  // changed and a single new file, has_staged_changes is false and this is true.
  analysis.has_working_tree_changes =
      analysis.has_staged_changes || !status->changed_files.empty() || !status->unversioned_files.empty();
  analysis.merge_in_progress = status->merge_in_progress;
  // An am session replays patches in the rebase folder and blocks a pull as a rebase does.
  analysis.rebase_in_progress = status->rebase_in_progress || status->am_in_progress;
  analysis.cherry_pick_in_progress = status->cherry_pick_in_progress;
  analysis.revert_in_progress = status->revert_in_progress;
  // The detached flag is a local that is not stored in the record, so it is settled before
  // pull_decision is asked and outranks every other state, an unfinished merge included.
  const PullDecision decision =
      detached ? PullDecision{PullState::detached_head, PullRecommendedAction::none} : pull_decision(analysis);
  analysis.state = decision.state;
  analysis.recommended_action = decision.recommended_action;
  analysis.message = std::string(state_message(decision.state));
  return analysis;
}

std::expected<PullAnalysis, GitError> analyze_pull(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  return build_pull_analysis(*repository);
}

}  // namespace pelmor::git
