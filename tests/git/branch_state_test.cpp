/*
 * Checks what the branch helpers answer about how far two refs have diverged, which local name
 * fits a remote branch, which remote-tracking ref a text means and what HEAD is called. The
 * parsing and naming cases run on plain strings, without a repository. The others share a fixture
 * with one commit on main and two remote-tracking refs, and call the helpers on that real
 * repository. Unusable input gives zeros or an absent value here, not an error.
 */
#include "git/branch_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

TEST(BranchState, AheadBehindCountsAreTwoWordsOrNothing) {
  // Two words are needed, or both counts are zero. Each of the two is then read on its own, so "x
  // 5" still gives 5 behind. 4294967295 is the largest count that fits; 4294967296 is one too many
  // and becomes 0, while the 7 beside it is kept.
  const struct {
    std::string output;
    AheadBehind expected;
  } cases[] = {
      {"3\t5", {3, 5}},
      {"3\t5\n", {3, 5}},
      {"+3 +5", {3, 5}},
      {"3", {0, 0}},
      {"", {0, 0}},
      {"x 5", {0, 5}},
      {"3 y", {3, 0}},
      {"1 2 3", {0, 0}},
      {"-1 2", {0, 2}},
      {"4294967296 7", {0, 7}},
      {"4294967295 0", {4294967295u, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ahead_behind(c.output), c.expected) << c.output;
}

// The name starts after the first slash, so "origin/feature/x" keeps its own slash. HEAD is a
// pointer to a branch and not a branch, so it gives no name, even with blanks around it.
TEST(BranchState, ALocalBranchNameIsWhatFollowsTheRemote) {
  const struct {
    std::string remote_ref;
    std::optional<std::string> expected;
  } cases[] = {
      {"origin/feature/x", "feature/x"}, {"origin/main", "main"},   {"origin/HEAD", std::nullopt},
      {"origin/ HEAD ", std::nullopt},   {"origin/", std::nullopt}, {"origin", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_local_branch_from_remote_ref(c.remote_ref), c.expected) << c.remote_ref;
}

class BranchStateInRepository : public ::testing::Test {
 protected:
  BranchStateInRepository() {
    fixture.write_file(repo, "a.txt", "a\n");
    fixture.commit_all(repo, "base");
    // Writing the refs directly gives remote-tracking branches without a remote or a fetch. They
    // point at HEAD, so the commit above has to exist first.
    fixture.git(repo, {"update-ref", "refs/remotes/origin/main", "HEAD"});
    fixture.git(repo, {"update-ref", "refs/remotes/origin/feature/x", "HEAD"});
  }

  // Members are built in the order they are declared, so the git environment is in place before
  // init_repository runs.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();
};

TEST_F(BranchStateInRepository, RemoteTrackingNamesResolveInAnyOfTheirFormsWhenTheyExist) {
  const struct {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"refs/remotes/origin/main", "origin/main"},
      {"remotes/origin/main", "origin/main"},
      {" origin/main ", "origin/main"},
      {"refs/remotes/origin/feature/x", "origin/feature/x"},
      {"origin", std::nullopt},
      {"refs/remotes/origin", std::nullopt},
      {"origin/gone", std::nullopt},
      {"main", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_remote_tracking_ref(repo, c.text), c.expected) << c.text;
  EXPECT_TRUE(remote_tracking_ref_exists(repo, " origin/main "));
  EXPECT_FALSE(remote_tracking_ref_exists(repo, "origin/gone"));
  EXPECT_FALSE(remote_tracking_ref_exists(repo, "  "));
}

TEST_F(BranchStateInRepository, AheadAndBehindAreCountedByGitAndZeroWhereItCannotCount) {
  fixture.git(repo, {"checkout", "--quiet", "-b", "topic"});
  for (const char* message : {"one", "two"}) {
    fixture.write_file(repo, "a.txt", message);
    fixture.commit_all(repo, message);
  }
  fixture.git(repo, {"checkout", "--quiet", "main"});
  fixture.write_file(repo, "b.txt", "b\n");
  fixture.commit_all(repo, "on main");
  // The first count is for commits that the first ref alone has: topic gained two and main one,
  // which gives 2 and 1.
  EXPECT_EQ(get_ahead_behind(repo, "topic", "main"), (AheadBehind{2, 1}));
  EXPECT_EQ(get_ahead_behind(repo, "topic", "nothing"), (AheadBehind{0, 0}));
  EXPECT_EQ(get_ahead_behind(fixture.root() / "missing", "topic", "main"), (AheadBehind{0, 0}));
}

TEST_F(BranchStateInRepository, ADetachedHeadIsNamedHeadAndABranchWithoutUpstreamHasNone) {
  // main is checked out here but has no upstream configured. The refs under refs/remotes do not
  // make one.
  EXPECT_EQ(upstream_branch_name(repo), std::nullopt);
  fixture.git(repo, {"checkout", "--quiet", "--detach"});
  EXPECT_EQ(current_branch_name(repo), "HEAD");
}

}  // namespace
}  // namespace pelmor::git
