/*
 * Builds small scratch repositories, runs the pull analysis on them and checks the state,
 * recommended action, commit counts, change flags and message it returns. The table test goes
 * through analyze_pull, which takes a request with a path as text, and flattens the reply into one
 * line so that a case can state its whole expectation as a string. The second test calls
 * build_pull_analysis with a path directly, to look at the operation flags and at failure. Git is
 * really run, so a setup that needs a half-finished rebase or merge gets it by provoking a
 * conflict.
 */
#include "git/cli/pull_analysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/json_record.h"
#include "sync_test_support.h"

namespace pelmor::git {
namespace {

using test::SyncScene;

// The facts of an analysis in one line: state, action, counts, change flags, branch and upstream.
std::string facts(const PullAnalysis& analysis) {
  // State and action are taken from the JSON form, so the expected strings pin the spelling that
  // is serialized as well as the value chosen.
  const auto json = nlohmann::json::parse(support::write_json(analysis));
  // A bool passed to std::to_string becomes an int and prints as 0 or 1, the working-tree flag
  // first: "changes=10" means local changes with nothing staged.
  return json.at("state").get<std::string>() + " " + json.at("recommendedAction").get<std::string>() + " " +
         std::to_string(analysis.ahead) + "/" + std::to_string(analysis.behind) +
         " changes=" + std::to_string(analysis.has_working_tree_changes) + std::to_string(analysis.has_staged_changes) +
         " " + analysis.current_branch.value_or("null") + " -> " + analysis.upstream_branch.value_or("null");
}

TEST(PullAnalysisOfTheCheckout, EachStateWithItsMessage) {
  const struct {
    std::string name;
    std::function<void(SyncScene&)> setup;
    std::string facts;  // "<short id>" stands for HEAD's seven-digit id
    std::string message;
  } cases[] = {
      {"detached head", [](SyncScene& s) { s.git({"checkout", "--quiet", "--detach"}); },
       "detached_head none 0/0 changes=00 detached@<short id> -> null", "Pull is unavailable while HEAD is detached."},
      {"detached head during a rebase",
       [](SyncScene& s) {
         // main gets "ours" while other starts one commit earlier and gets "theirs", so rebasing
         // other onto main stops at a.txt with HEAD detached. The expected state is detached_head:
         // that state wins over the rebase in progress.
         s.commit_file("a.txt", "ours\n");
         s.git({"branch", "other", "HEAD~1"});
         s.git({"checkout", "--quiet", "other"});
         s.commit_file("a.txt", "theirs\n");
         ASSERT_FALSE(s.fixture.run_git(s.repo, {"rebase", "main"}).succeeded());
       },
       "detached_head none 0/0 changes=00 detached@<short id> -> null", "Pull is unavailable while HEAD is detached."},
      {"merge in progress",
       [](SyncScene& s) {
         s.git({"checkout", "--quiet", "-b", "other"});
         s.commit_file("a.txt", "theirs\n");
         s.git({"checkout", "--quiet", "main"});
         s.commit_file("a.txt", "ours\n");
         // The merge must stop on the conflict, hence the asserted failure. The "ours" commit was
         // never pushed, which gives 1/0, and the conflicted a.txt is expected to raise neither
         // change flag.
         ASSERT_FALSE(s.fixture.run_git(s.repo, {"merge", "other"}).succeeded());
       },
       "operation_in_progress none 1/0 changes=00 main -> origin/main",
       "Finish or abort the current merge, rebase, cherry-pick, or revert before pulling."},
      {"no upstream", [](SyncScene& s) { s.git({"checkout", "--quiet", "-b", "topic"}); },
       "no_upstream none 0/0 changes=00 topic -> null", "This branch does not have an upstream configured."},
      {"only untracked files", [](SyncScene& s) { s.fixture.write_file(s.repo, "new.txt", "new\n"); },
       "blocked_dirty_worktree none 0/0 changes=10 main -> origin/main",
       "Commit, stash, or discard local changes before integrating remote changes."},
      {"a staged file",
       [](SyncScene& s) {
         // Staging raises both flags (11), whereas the untracked file of the case before raises
         // the first alone (10).
         s.fixture.write_file(s.repo, "a.txt", "staged\n");
         s.git({"add", "a.txt"});
       },
       "blocked_dirty_worktree none 0/0 changes=11 main -> origin/main",
       "Commit, stash, or discard local changes before integrating remote changes."},
      {"2 ahead and 3 behind",
       [](SyncScene& s) {
         // Local and upstream commits together make the branch divergent; the counts differ, 2 and
         // 3, so that swapped ahead and behind values would show.
         s.commit_locally(2);
         s.commit_upstream(3);
       },
       "divergent rebase 2/3 changes=00 main -> origin/main",
       "This branch and its upstream both have unique commits. Choose rebase or merge before integrating."},
      {"ahead only", [](SyncScene& s) { s.commit_locally(1); }, "ahead_only push 1/0 changes=00 main -> origin/main",
       "This branch only has local commits. Push it instead of pulling."},
      {"3 behind", [](SyncScene& s) { s.commit_upstream(3); },
       "behind_only ff-only-pull 0/3 changes=00 main -> origin/main",
       "Remote changes are available and can be fast-forwarded into this branch."},
      {"level", [](SyncScene&) {}, "up_to_date none 0/0 changes=00 main -> origin/main",
       "This branch is already up to date with its upstream."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncScene scene;
    c.setup(scene);
    // Only the remote-tracking branches as the last fetch left them count.
    test::push_as_other_user(scene.fixture, scene.remote, "unfetched.txt", "x\n");
    // The path is padded with blanks on purpose: the analysis must still find the repository and,
    // as checked below, return the path without them.
    auto analysis = analyze_pull({.repo_path = " " + scene.r() + " "});
    ASSERT_TRUE(analysis) << display_text(analysis.error());
    std::string expected = c.facts;
    // Commit ids differ between runs, so the placeholder, ten characters long, is replaced by the
    // first seven digits of HEAD as the setup left it. Cases without the placeholder pass through
    // unchanged.
    if (const auto at = expected.find("<short id>"); at != std::string::npos)
      expected.replace(at, 10, scene.rev("HEAD").substr(0, 7));
    EXPECT_EQ(facts(*analysis), expected);
    EXPECT_EQ(analysis->message, c.message);
    EXPECT_EQ(analysis->repo_path, scene.r());
  }
}

TEST(PullAnalysisOfTheCheckout, CopiesTheOperationFlagsAndFailsOnlyWhenTheStatusCannotBeRead) {
  SyncScene scene;
  scene.git({"checkout", "--quiet", "-b", "other"});
  scene.commit_file("a.txt", "theirs\n");
  scene.git({"checkout", "--quiet", "main"});
  scene.commit_file("a.txt", "ours\n");
  // Both branches changed a.txt, so the cherry-pick stops on a conflict and stays open; that open
  // state is what the analysis has to report.
  ASSERT_FALSE(scene.fixture.run_git(scene.repo, {"cherry-pick", "other"}).succeeded());
  auto analysis = build_pull_analysis(scene.repo);
  ASSERT_TRUE(analysis) << display_text(analysis.error());
  EXPECT_EQ(analysis->state, PullState::operation_in_progress);
  EXPECT_TRUE(analysis->cherry_pick_in_progress);
  // One flag set and three clear shows that the kind of operation is told apart, not just that
  // something is unfinished.
  EXPECT_FALSE(analysis->merge_in_progress || analysis->rebase_in_progress || analysis->revert_in_progress);

  // The directory is created first, so the failure comes from there being no repository in it and
  // not from a path that does not exist.
  const auto outside = scene.fixture.root() / "not-a-repository";
  std::filesystem::create_directories(outside);
  EXPECT_FALSE(build_pull_analysis(outside));
  // Two blanks are refused with the message for an empty path, so blank and empty input count as
  // the same.
  auto blank = analyze_pull({.repo_path = "  "});
  ASSERT_FALSE(blank);
  EXPECT_EQ(display_text(blank.error()), "Invalid input: Repository path cannot be empty");
}

}  // namespace
}  // namespace pelmor::git
