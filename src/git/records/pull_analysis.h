#pragma once
// The state of the current branch before a pull (analyze_pull) and the result of pulling a branch
// that is not checked out (pull_branch). Only ever written; optional fields are written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

// The overall state of the current branch. Written in snake case, in this order.
enum class PullState {
  up_to_date,
  behind_only,
  ahead_only,
  divergent,
  no_upstream,
  detached_head,
  blocked_dirty_worktree,
  operation_in_progress,
};

// What the page should offer. `merge` is never chosen by pull_decision; the page knows it.
enum class PullRecommendedAction { none, ff_only_pull, push, rebase, merge };

// What pulling a branch that is not checked out did to it.
enum class BranchPullState {
  updated,     // moved forward to its upstream
  up_to_date,  // nothing to do
  ahead_only,  // it has commits its upstream lacks; nothing was changed
};

// The state of the current branch before a pull.
struct PullAnalysis {
  std::string repo_path;
  std::optional<std::string> current_branch;   // as Git names it, "HEAD" when detached; absent when unreadable
  std::optional<std::string> upstream_branch;  // absent when none is configured
  std::uint32_t ahead = 0;                     // commits on the branch that the upstream lacks
  std::uint32_t behind = 0;                    // commits on the upstream that the branch lacks
  bool has_working_tree_changes = false;       // changed, staged or unversioned files
  bool has_staged_changes = false;
  bool merge_in_progress = false;
  bool rebase_in_progress = false;
  bool cherry_pick_in_progress = false;
  bool revert_in_progress = false;
  PullState state = PullState::up_to_date;
  PullRecommendedAction recommended_action = PullRecommendedAction::none;
  std::string message;  // one sentence for the user
};

// The reply of pull_branch.
struct BranchPullResult {
  BranchPullState state = BranchPullState::up_to_date;
  std::string backend_used;
};

struct PullDecision {
  PullState state = PullState::up_to_date;
  PullRecommendedAction recommended_action = PullRecommendedAction::none;
};

// The state and the action for the facts of `analysis` (branch, upstream, counts, changes and
// operations in progress). The first rule that holds wins: detached head, an operation in progress,
// no upstream, a dirty tree, divergent, ahead, behind, up to date.
PullDecision pull_decision(const PullAnalysis& analysis);

constexpr auto json_description(std::type_identity<PullState>) {
  using enum PullState;
  return support::enumeration<PullState>({{up_to_date, "up_to_date"},
                                          {behind_only, "behind_only"},
                                          {ahead_only, "ahead_only"},
                                          {divergent, "divergent"},
                                          {no_upstream, "no_upstream"},
                                          {detached_head, "detached_head"},
                                          {blocked_dirty_worktree, "blocked_dirty_worktree"},
                                          {operation_in_progress, "operation_in_progress"}});
}

constexpr auto json_description(std::type_identity<PullRecommendedAction>) {
  using enum PullRecommendedAction;
  return support::enumeration<PullRecommendedAction>(
      {{none, "none"}, {ff_only_pull, "ff-only-pull"}, {push, "push"}, {rebase, "rebase"}, {merge, "merge"}});
}

constexpr auto json_description(std::type_identity<BranchPullState>) {
  using enum BranchPullState;
  return support::enumeration<BranchPullState>(
      {{updated, "updated"}, {up_to_date, "up-to-date"}, {ahead_only, "ahead-only"}});
}

constexpr auto json_description(std::type_identity<PullAnalysis>) {
  using R = PullAnalysis;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "PullAnalysis", field("repoPath", &R::repo_path), field("currentBranch", &R::current_branch, null_when_absent),
      field("upstreamBranch", &R::upstream_branch, null_when_absent), field("ahead", &R::ahead),
      field("behind", &R::behind), field("hasWorkingTreeChanges", &R::has_working_tree_changes),
      field("hasStagedChanges", &R::has_staged_changes), field("mergeInProgress", &R::merge_in_progress),
      field("rebaseInProgress", &R::rebase_in_progress), field("cherryPickInProgress", &R::cherry_pick_in_progress),
      field("revertInProgress", &R::revert_in_progress), field("state", &R::state),
      field("recommendedAction", &R::recommended_action), field("message", &R::message));
}

constexpr auto json_description(std::type_identity<BranchPullResult>) {
  using R = BranchPullResult;
  using support::field;
  return support::record<R>("BranchPullResult", field("state", &R::state), field("backendUsed", &R::backend_used));
}

}  // namespace pelmor::git

// Written once, in pull_analysis.cpp, for the commands that answer with these records.
namespace pelmor::support {
extern template std::string write_json(const git::PullAnalysis&);
extern template std::string write_json(const git::BranchPullResult&);
}  // namespace pelmor::support
