/*
 * Checks how the facts about a branch lead to a pull state and a recommended action, and how the
 * analysis is written as JSON. Each row of the table starts from the same tracked branch, changes
 * some facts and passes the result to pull_decision. The rows pin the precedence: detached HEAD,
 * operation in progress, missing upstream, dirty tree, and then the ahead and behind counts. The
 * later tests set the state by hand or write enumerators directly, so they do not depend on those
 * rules.
 */
#include "git/records/pull_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

// A checked-out branch with an upstream, nothing in progress, a clean tree and no counts.
PullAnalysis tracked_branch() {
  return {.repo_path = "/r", .current_branch = "main", .upstream_branch = "origin/main"};
}

TEST(PullAnalysis, RulesApplyInTheirOrder) {
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(PullAnalysis&);
    PullState state;
    PullRecommendedAction action;
  };
  using S = PullState;
  using A = PullRecommendedAction;
  // When several facts hold at once, the first matching rule decides. Rows named "before" set
  // facts for two or more rules to show which one wins; the simple rows show a rule alone. The
  // blocked states, from dirty tree to detached HEAD, recommend no action.
  const std::vector<Case> cases = {
      {"up to date", [](PullAnalysis&) {}, S::up_to_date, A::none},
      {"behind", [](PullAnalysis& a) { a.behind = 3; }, S::behind_only, A::ff_only_pull},
      {"ahead", [](PullAnalysis& a) { a.ahead = 1; }, S::ahead_only, A::push},
      {"divergent",
       [](PullAnalysis& a) {
         // One commit ahead and two behind means neither side contains the other, so a
         // fast-forward is impossible and rebase is recommended.
         a.ahead = 1;
         a.behind = 2;
       },
       S::divergent, A::rebase},
      {"dirty before divergent",
       [](PullAnalysis& a) {
         // The same counts as in the divergent row, so the dirty tree alone changes the outcome.
         a.ahead = 1;
         a.behind = 2;
         a.has_working_tree_changes = true;
       },
       S::blocked_dirty_worktree, A::none},
      {"staged files are a dirty tree",
       [](PullAnalysis& a) {
         // Only the staged flag is set, which shows that either flag is enough to block the pull.
         a.behind = 2;
         a.has_staged_changes = true;
       },
       S::blocked_dirty_worktree, A::none},
      {"no upstream before dirty",
       [](PullAnalysis& a) {
         a.upstream_branch.reset();
         a.has_working_tree_changes = true;
       },
       S::no_upstream, A::none},
      {"operation before no upstream",
       [](PullAnalysis& a) {
         // A missing upstream alone would give no_upstream; the running revert is looked at first.
         a.upstream_branch.reset();
         a.revert_in_progress = true;
       },
       S::operation_in_progress, A::none},
      {"merge",
       [](PullAnalysis& a) {
         a.merge_in_progress = true;
         a.behind = 1;
       },
       S::operation_in_progress, A::none},
      {"rebase", [](PullAnalysis& a) { a.rebase_in_progress = true; }, S::operation_in_progress, A::none},
      {"cherry-pick", [](PullAnalysis& a) { a.cherry_pick_in_progress = true; }, S::operation_in_progress, A::none},
      {"detached before everything",
       [](PullAnalysis& a) {
         // The name "HEAD" is what marks a detached state. The other facts would each match a
         // later rule, so this row fails if any of those is moved ahead.
         a.current_branch = "HEAD";
         a.upstream_branch.reset();
         a.rebase_in_progress = true;
         a.has_working_tree_changes = true;
         a.ahead = 4;
         a.behind = 4;
       },
       S::detached_head, A::none},
      {"unreadable branch is not detached",
       [](PullAnalysis& a) {
         // An absent name is not the same as "HEAD": the decision goes on to the counts, and one
         // commit behind gives a fast-forward pull.
         a.current_branch.reset();
         a.behind = 1;
       },
       S::behind_only, A::ff_only_pull},
  };
  for (const auto& c : cases) {
    // A fresh analysis for each row keeps the changes of one case from leaking into the next.
    PullAnalysis analysis = tracked_branch();
    c.change(analysis);
    const PullDecision decision = pull_decision(analysis);
    // The row name is added to the message so that a failure can be traced to its case.
    EXPECT_EQ(decision.state, c.state) << c.name;
    EXPECT_EQ(decision.recommended_action, c.action) << c.name;
  }
}

TEST(PullAnalysis, WritesEveryKeyInOrder) {
  // The state and message are filled in by hand, as pull_decision is not called here. The action
  // stays at its default, which is written as "none", and the reset upstream is written as null.
  PullAnalysis analysis = tracked_branch();
  analysis.upstream_branch.reset();
  analysis.current_branch = "HEAD";
  analysis.has_working_tree_changes = true;
  analysis.cherry_pick_in_progress = true;
  analysis.state = PullState::detached_head;
  analysis.message = "HEAD is detached.";
  EXPECT_EQ(write_json(analysis),
            R"({"repoPath":"/r","currentBranch":"HEAD","upstreamBranch":null,"ahead":0,"behind":0,)"
            R"("hasWorkingTreeChanges":true,"hasStagedChanges":false,"mergeInProgress":false,)"
            R"("rebaseInProgress":false,"cherryPickInProgress":true,"revertInProgress":false,)"
            R"("state":"detached_head","recommendedAction":"none","message":"HEAD is detached."})");
  // A branch pull result has its own state type with hyphens in its names: "ahead-only" here,
  // against "ahead_only" for PullState.
  EXPECT_EQ(write_json(BranchPullResult{.state = BranchPullState::ahead_only, .backend_used = "git-cli"}),
            R"({"state":"ahead-only","backendUsed":"git-cli"})");
}

TEST(PullAnalysis, EnumerationsUseTheirExactWireNames) {
  std::vector<std::string> states;
  // The states must be numbered from 0 without gaps, with operation_in_progress last, for this
  // loop to reach them all. Their names use underscores.
  for (int s = 0; s <= static_cast<int>(PullState::operation_in_progress); ++s) {
    states.push_back(write_json(static_cast<PullState>(s)));
  }
  EXPECT_EQ(states, (std::vector<std::string>{R"("up_to_date")", R"("behind_only")", R"("ahead_only")",
                                              R"("divergent")", R"("no_upstream")", R"("detached_head")",
                                              R"("blocked_dirty_worktree")", R"("operation_in_progress")"}));
  std::vector<std::string> actions;
  // The actions use hyphens, unlike the states above. No row of the decision table expects merge,
  // but its wire name is fixed here as well.
  for (int a = 0; a <= static_cast<int>(PullRecommendedAction::merge); ++a) {
    actions.push_back(write_json(static_cast<PullRecommendedAction>(a)));
  }
  EXPECT_EQ(actions,
            (std::vector<std::string>{R"("none")", R"("ff-only-pull")", R"("push")", R"("rebase")", R"("merge")"}));
  // The hyphenated form is checked again for two more values, since up_to_date also exists in
  // PullState, where it is written "up_to_date".
  EXPECT_EQ(write_json(BranchPullState::updated), R"("updated")");
  EXPECT_EQ(write_json(BranchPullState::up_to_date), R"("up-to-date")");
}

}  // namespace
}  // namespace pelmor::git
