/*
 * Checks the in-process branch list against written-out rows and against git's own list: order,
 * current branch, upstream, and commits ahead and behind. The fixtures build repositories through
 * git, and each BranchInfo becomes one line of text, so lists are compared whole and in order. The
 * larger fixture generates hundreds or thousands of branches, whose tests also bound the heap
 * still in use after reading.
 */
#include "git/inprocess/branches.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <vector>

#include "../cli/branch_rows.h"
#include "git/inprocess/commit_markers.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"
#include "live_heap.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class InProcessBranches : public test::LibraryTest {
 public:
  std::vector<BranchInfo> branches() {
    auto listed = inprocess::get_branches({.repo_path = repo.string()}, command_line);
    EXPECT_TRUE(listed) << (listed ? "" : display_text(listed.error()));
    return listed ? *listed : std::vector<BranchInfo>{};
  }

  // Writes the two settings that together name an upstream. `merge` is the branch's name on the
  // remote; turning it into refs/remotes/origin/ also takes origin's fetch refspec, which `git
  // remote add` writes in make_branches.
  void track(const std::string& branch, const std::string& merge) {
    git({"config", "branch." + branch + ".remote", "origin"});
    git({"config", "branch." + branch + ".merge", merge});
  }

  // main two commits ahead of origin/main and three behind it; branches with a gone upstream,
  // with an upstream at their own commit and with none; references packed and loose.
  void make_branches() {
    git({"remote", "add", "origin", "/nowhere"});
    write("a.txt", "base\n");
    const std::string base = commit_all("base");
    // A passing side branch supplies the three commits that main lacks. Once origin/main holds
    // them the branch can go, but only after main is checked out again, and with -D because main
    // does not contain its commits.
    git({"checkout", "--quiet", "-b", "remote-line"});
    for (int i = 0; i < 3; ++i) commit_all("remote " + std::to_string(i));
    git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    git({"checkout", "--quiet", "main"});
    git({"branch", "--quiet", "-D", "remote-line"});
    // These go on top of base, where main and origin/main part, which gives main its 2/3.
    for (int i = 0; i < 2; ++i) commit_all("local " + std::to_string(i));
    track("main", "refs/heads/main");
    git({"branch", "gone", base});
    // No refs/remotes/origin/gone is created, so the upstream is configured but missing, unlike a
    // branch with no settings.
    track("gone", "refs/heads/gone");
    git({"branch", "equal", base});
    git({"update-ref", "refs/remotes/origin/equal", base});
    track("equal", "refs/heads/equal");
    git({"branch", "b-packed", base});
    git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
    // What exists by now goes into packed-refs, while the references made below stay loose. The
    // names a-loose, b-packed and c-loose then make the list interleave the two kinds.
    git({"pack-refs", "--all"});
    git({"branch", "a-loose", base});
    git({"branch", "c-loose", base});
    git({"update-ref", "refs/remotes/origin/a-loose", base});
  }
};

// A row reads: name, * for the current branch, "remote" for a remote-tracking one, upstream or -,
// its state, and ahead/behind. A missing upstream keeps its name and counts 0/0, there being no
// commit to compare with.
TEST_F(InProcessBranches, ListLocalsThenRemotesByNameWithTheirUpstreams) {
  make_branches();
  EXPECT_EQ(test::describe_branches(branches()), (Strings{
                                                     "a-loose|||-|none|0/0",
                                                     "b-packed|||-|none|0/0",
                                                     "c-loose|||-|none|0/0",
                                                     "equal|||origin/equal|tracked|0/0",
                                                     "gone|||origin/gone|missing|0/0",
                                                     "main|*||origin/main|tracked|2/3",
                                                     "origin/a-loose||remote|-|none|0/0",
                                                     "origin/equal||remote|-|none|0/0",
                                                     "origin/main||remote|-|none|0/0",
                                                 }));
}

TEST_F(InProcessBranches, AgreeWithGitApartFromTheRemotesHead) {
  make_branches();
  auto through_git = command_line.get_branches({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  // git lists the remote's symbolic head as a branch of its own.
  std::erase_if(*through_git, [](const BranchInfo& b) { return b.name == "origin/HEAD"; });
  EXPECT_EQ(test::describe_branches(branches()), test::describe_branches(*through_git));
}

// HEAD is at main's commit, yet main gets no *: a branch is current when HEAD names it, not when
// their commits are the same.
TEST_F(InProcessBranches, ADetachedHeadMakesNoBranchCurrent) {
  write("a.txt", "base\n");
  commit_all("base");
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(test::describe_branches(branches()), (Strings{"main|||-|none|0/0"}));
}

// Git may answer with a list or with an error, and the in-process call has to give the same. Both
// must first agree on having succeeded, which makes it valid to read both values or both errors
// below.
TEST_F(InProcessBranches, ReferencesTheLibraryCannotReadAreGitsToAnswer) {
  write("a.txt", "base\n");
  commit_all("base");
  write(".git/packed-refs", "zzzz refs/heads/unreadable\n");
  auto listed = inprocess::get_branches({.repo_path = repo.string()}, command_line);
  auto through_git = command_line.get_branches({.repo_path = repo.string()});
  ASSERT_EQ(listed.has_value(), through_git.has_value());
  if (listed) {
    EXPECT_EQ(test::describe_branches(*listed), test::describe_branches(*through_git));
  } else {
    EXPECT_EQ(display_text(listed.error()), display_text(through_git.error()));
  }
}

// Branches along a history of 300 commits, the first `upstreams` of them tracking a branch of
// origin three commits behind; main, checked out, tracks one too.
class ManyUpstreams : public InProcessBranches {
 public:
  // Branch i stands at main~(i % 250) and its upstream three commits further back: b0251 is at
  // main~1 and origin/b0251 at main~4. The farthest is main~252, within the 300 commits. One
  // fast-import and one update-ref run do the work of thousands of git commands.
  void make(int count, int upstreams) {
    std::string stream;
    for (int i = 1; i <= 300; ++i) {
      stream +=
          fmt::format("commit refs/heads/main\ncommitter Ada Tester <ada@example.com> {} +0000\n", 1700000000 + i * 60);
      // The data counts are in bytes, so the widths are fixed: "commit " and a number padded to
      // two make 9, which is why i is taken modulo 100, and three digits with a newline make 4.
      stream += fmt::format("data 9\ncommit {:2}\nM 100644 inline f.txt\ndata 4\n{:3}\n", i % 100, i);
    }
    // Has to run before update-ref, which resolves the main~N names against these commits.
    fixture.run_git(repo, {"fast-import", "--quiet"}, stream);
    std::string updates = "create refs/remotes/origin/main main~3\n";
    std::string config = "[remote \"origin\"]\n\turl = /nowhere\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n";
    config += "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
    for (int i = 0; i < count; ++i) {
      updates += fmt::format("create refs/heads/b{:04} main~{}\n", i, i % 250);
      if (i >= upstreams) continue;
      updates += fmt::format("create refs/remotes/origin/b{:04} main~{}\n", i, i % 250 + 3);
      config += fmt::format("[branch \"b{:04}\"]\n\tremote = origin\n\tmerge = refs/heads/b{:04}\n", i, i);
    }
    fixture.run_git(repo, {"update-ref", "--stdin"}, updates);
    std::ofstream(repo / ".git" / "config", std::ios::app) << config;
  }
};

// The upstreams come from one reading of the configuration, which nothing keeps: a hundred lists
// and markers hold what the first one did.
TEST_F(ManyUpstreams, RepeatedListsAndMarkersKeepNothing) {
  make(500, 500);
  const auto read_both = [&] {
    // The one beyond 500 on each side is main and origin/main.
    EXPECT_EQ(branches().size(), 501U + 501U);
    auto markers = inprocess::get_commit_markers({.repo_path = repo.string()}, command_line);
    ASSERT_TRUE(markers && markers->upstream_ref == "origin/main");
  };
  read_both();
  // Taken after a full round, so that memory set up once is part of the baseline. The 99 rounds
  // that follow may add 4 MiB in total, about 41 KiB each.
  const std::size_t after_first = test::live_heap_bytes();
  for (int i = 1; i < 100; ++i) read_both();
  const std::size_t after_all = test::live_heap_bytes();
  EXPECT_LE(after_all, after_first + (4 << 20)) << (after_first >> 10) << " KiB, then " << (after_all >> 10);
}

TEST_F(ManyUpstreams, FiveThousandBranchesAsGitListsThem) {
  // Four branches in five have no upstream settings, so the list mixes both kinds.
  make(5000, 1000);
  const std::size_t before = test::live_heap_bytes();
  const std::vector<BranchInfo> listed = branches();
  // The list itself is a megabyte or two; what the reading held is gone.
  EXPECT_LE(test::live_heap_bytes(), before + (64 << 20));
  auto through_git = command_line.get_branches({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(test::describe_branches(listed), test::describe_branches(*through_git));
}

}  // namespace
}  // namespace pelmor::git
