/*
 * Turns the facts in a PullAnalysis into one state and one recommended action, and compiles the
 * JSON writers for both pull records.
 */
#include "pull_analysis.h"
#include "support/json_record.h"

namespace pelmor::git {

PullDecision pull_decision(const PullAnalysis& analysis) {
  using enum PullState;
  using Action = PullRecommendedAction;
  // An absent branch compares unequal to "HEAD", so an unreadable one is not taken as detached and
  // falls through to the later rules.
  if (analysis.current_branch == "HEAD") return {detached_head, Action::none};
  if (analysis.merge_in_progress || analysis.rebase_in_progress || analysis.cherry_pick_in_progress ||
      analysis.revert_in_progress) {
    return {operation_in_progress, Action::none};
  }
  if (!analysis.upstream_branch) return {no_upstream, Action::none};
  // Staged files are working-tree changes too, whether or not the producer said so twice.
  if (analysis.has_working_tree_changes || analysis.has_staged_changes) return {blocked_dirty_worktree, Action::none};
  // Both counts are tested together before either alone: with ahead 2 and behind 3, the next rule
  // would otherwise answer ahead_only and push.
  if (analysis.ahead > 0 && analysis.behind > 0) return {divergent, Action::rebase};
  if (analysis.ahead > 0) return {ahead_only, Action::push};
  if (analysis.behind > 0) return {behind_only, Action::ff_only_pull};
  return {up_to_date, Action::none};
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::PullAnalysis&);
template std::string write_json(const git::BranchPullResult&);

}  // namespace pelmor::support
