/*
 * Checks the branch list that get_branches builds: its order, the current branch, and how each
 * branch stands against its upstream. Repositories are put together by writing remote-tracking
 * refs directly, so no remote is ever contacted. The results are compared as text rows, once with
 * a fixed table and once also with a slower second way of finding the same facts, one branch at a
 * time. The remaining tests hold the listing to a single git run and cover a detached HEAD and a
 * folder without a repository.
 */
#include "git/cli/branches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_rows.h"
#include "cli_test_support.h"
#include "git/branch_state.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class Branches : public test::WorkingCopyTest {
 public:
  // A failed listing is recorded and then returned as an empty list, so the caller's comparison
  // fails too instead of reading a result that is not there.
  Strings listed() {
    auto branches = get_branches({.repo_path = repo.string()});
    EXPECT_TRUE(branches) << (branches ? "" : display_text(branches.error()));
    return branches ? test::describe_branches(*branches) : Strings{};
  }
};

TEST_F(Branches, ShowWhereEachBranchStandsAgainstItsUpstream) {
  // The path leads nowhere on purpose; the remote is needed for its fetch refspec, through which
  // git accepts origin/... as an upstream.
  git({"remote", "add", "origin", "/nowhere"});
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  git({"checkout", "--quiet", "-b", "ahead"});
  fixture.commit_all(repo, "one");
  // Placing the tracking ref one commit back is what makes the row read 1/0.
  git({"update-ref", "refs/remotes/origin/ahead", "HEAD~1"});
  git({"branch", "--quiet", "--set-upstream-to=origin/ahead"});
  git({"checkout", "--quiet", "-b", "pruned"});
  git({"update-ref", "refs/remotes/origin/pruned", "HEAD"});
  git({"branch", "--quiet", "--set-upstream-to=origin/pruned"});
  // The ref must exist while the upstream is set and can go only afterwards. The branch's
  // configuration still names it, which gives the status "missing" with counts of 0/0.
  git({"update-ref", "-d", "refs/remotes/origin/pruned"});
  git({"checkout", "--quiet", "main"});
  // git allows '|' in a branch name, so the listing must not cut the name at that character.
  git({"branch", "odd|name"});
  EXPECT_EQ(listed(), (Strings{"ahead|||origin/ahead|tracked|1/0", "main|*||-|none|0/0", "odd|name|||-|none|0/0",
                               "pruned|||origin/pruned|missing|0/0", "origin/ahead||remote|-|none|0/0"}));
}

// The upstream state as two probes per branch find it: whether the remote-tracking branch exists,
// and the counts against it. The one listing must agree with it on every kind of upstream.
std::vector<BranchInfo> with_upstreams_probed(const std::filesystem::path& repository, std::vector<BranchInfo> rows) {
  for (auto& row : rows) {
    // Remote branches and branches without an upstream pass through unchanged, so the comparison
    // with the probes says nothing about them; the fixed table does.
    if (row.is_remote || !row.upstream) continue;
    // Clears the listing's own answer first, so that whatever the row holds at the end comes from
    // the probes. An upstream found nowhere keeps "missing" and 0/0.
    row.ahead = row.behind = 0;
    row.upstream_status = UpstreamStatus::missing;
    // An upstream is a remote-tracking branch, or a local one (its remote "."; its ref is loose here).
    std::string upstream = "refs/remotes/" + *row.upstream;
    if (!remote_tracking_ref_exists(repository, *row.upstream)) {
      upstream = "refs/heads/" + *row.upstream;
      // Looks for the ref as a file, which works only while it is loose; a packed ref would be
      // taken for missing.
      if (!std::filesystem::exists(repository / ".git" / upstream)) continue;
    }
    row.upstream_status = UpstreamStatus::tracked;
    const AheadBehind counts = get_ahead_behind(repository, "refs/heads/" + row.name, upstream);
    row.ahead = counts.ahead;
    row.behind = counts.behind;
  }
  return rows;
}

TEST_F(Branches, OneListingAgreesWithProbingEachUpstream) {
  git({"remote", "add", "origin", "/nowhere"});
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  write("b.txt", "second\n");
  fixture.commit_all(repo, "second");
  // The tracking ref always points at main, so the start and the number of own commits set the
  // counts. From main~1 with one commit of its own, "both" is 1 ahead and 1 behind; from main with
  // two, "ahead" is 2/0.
  const auto branch_at = [&](const std::string& name, const std::string& start, int own_commits) {
    git({"checkout", "--quiet", "-b", name, start});
    git({"update-ref", "refs/remotes/origin/" + name, "main"});
    for (int i = 0; i < own_commits; ++i) {
      // The text differs from one commit to the next, so each commit has a change to record.
      write("a.txt", name + std::to_string(i));
      fixture.commit_all(repo, name);
    }
    git({"branch", "--quiet", "--set-upstream-to=origin/" + name});
  };
  branch_at("even", "main", 0);
  branch_at("ahead", "main", 2);
  branch_at("behind", "main~1", 0);
  branch_at("both", "main~1", 1);
  branch_at("gone", "main", 0);
  git({"update-ref", "-d", "refs/remotes/origin/gone"});
  git({"checkout", "--quiet", "-b", "on-local", "main"});
  // A local upstream is listed as plain "main", without a remote's name in front.
  git({"branch", "--quiet", "--set-upstream-to=main"});
  git({"checkout", "--quiet", "-b", "none", "main"});
  git({"checkout", "--quiet", "main"});

  auto listed = get_branches({.repo_path = repo.string()});
  ASSERT_TRUE(listed) << display_text(listed.error());
  // The listing must agree with the probes, and the fixed table below then catches a mistake that
  // both might share.
  EXPECT_EQ(test::describe_branches(*listed), test::describe_branches(with_upstreams_probed(repo, *listed)));
  EXPECT_EQ(
      test::describe_branches(*listed),
      (Strings{"ahead|||origin/ahead|tracked|2/0", "behind|||origin/behind|tracked|0/1",
               "both|||origin/both|tracked|1/1", "even|||origin/even|tracked|0/0", "gone|||origin/gone|missing|0/0",
               "main|*||-|none|0/0", "none|||-|none|0/0", "on-local|||main|tracked|0/0",
               "origin/ahead||remote|-|none|0/0", "origin/behind||remote|-|none|0/0", "origin/both||remote|-|none|0/0",
               "origin/even||remote|-|none|0/0"}));
}

// The list, upstreams and counts included, costs git one process, whatever the number of branches.
TEST_F(Branches, OneGitRunListsThemAll) {
  git({"remote", "add", "origin", "/nowhere"});
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  for (const char* name : {"one", "two", "three"}) {
    git({"update-ref", std::string("refs/remotes/origin/") + name, "main"});
    git({"branch", "--quiet", "--track", name, std::string("origin/") + name});
  }
  const test::LoggingGit logging(fixture.root() / "logging-git");
  // main, the three local branches and their three remote-tracking ones.
  EXPECT_EQ(listed().size(), 7U);
  const std::string calls = logging.calls();
  // The log has one line a run, so one newline means one process. The look-ups of nested
  // repositories, which LoggingGit passes on unlogged, are not counted.
  EXPECT_EQ(std::ranges::count(calls, '\n'), 1) << calls;
}

TEST_F(Branches, ADetachedHeadIsNoBranch) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  // The commit is the same but no branch is current: main must lose its "*", and the detached HEAD
  // must not appear as a row.
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(listed(), (Strings{"main|||-|none|0/0"}));
}

TEST_F(Branches, AFolderOutsideAnyRepositoryIsGitsFailure) {
  const auto folder = fixture.root() / "outside";
  std::filesystem::create_directories(folder);
  auto branches = get_branches({.repo_path = folder.string()});
  ASSERT_FALSE(branches);
  // The error must be git's own failed command, not an empty list that would look like a
  // repository without branches.
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(branches.error().value));
}

}  // namespace
}  // namespace pelmor::git
