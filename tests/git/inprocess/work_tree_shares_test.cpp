/*
 * Checks how a repository's top-level names, taken from the index and the work tree together, are
 * cut into runs of neighbours of about equal weight. The fixture opens the repository through the
 * library and hands its index and folder to the split. Each test then compares the complete list
 * of runs, in which a single empty run stands for the whole tree.
 */
#include "git/inprocess/work_tree_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_leak_suppression.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Runs = std::vector<std::vector<std::string>>;

class WorkTreeShares : public test::LibraryTest {
 public:
  Runs split(std::size_t shares) {
    auto repository = inprocess::discover_repository(repo.string());
    if (!repository) {
      ADD_FAILURE() << repository.error().message;
      return {};
    }
    git_index* index = nullptr;
    if (git_repository_index(&index, repository->get()) < 0) {
      ADD_FAILURE() << "cannot read the index";
      return {};
    }
    // The caller owns what git_repository_index gives out; the wrapper frees it when split()
    // returns.
    const inprocess::IndexPtr owned(index);
    return inprocess::split_by_top_level_name(*index, repo, shares);
  }
};

TEST_F(WorkTreeShares, NamesOfTheIndexAndTheWorkTreeAreCutByTheirWeight) {
  write("a.txt", "1\n");
  write("b/x.txt", "1\n");
  write("b/y.txt", "1\n");
  write("b/deeper/z.txt", "1\n");
  write("c/z.txt", "1\n");
  commit_all("first");
  fs::remove_all(repo / "c");  // gone from the work tree, still in the index
  write("new/u.txt", "untracked\n");
  write("top.txt", "untracked\n");
  write(".gitignore", "ignored/\n");
  write("ignored/i.txt", "ignored\n");

  // Weights: .gitignore 1, a.txt 1, b 3, c 1, ignored 1, new 1, top.txt 1; ".git" never.
  EXPECT_EQ(split(2), (Runs{{".gitignore", "a.txt", "b"}, {"c", "ignored", "new", "top.txt"}}));
  // The whole weighs 9 and a third is 3: b takes the sum to 5 and ends the first run, c takes it
  // to 6 and ends the second.
  EXPECT_EQ(split(3), (Runs{{".gitignore", "a.txt", "b"}, {"c"}, {"ignored", "new", "top.txt"}}));
  EXPECT_EQ(split(100), (Runs{{".gitignore"}, {"a.txt"}, {"b"}, {"c"}, {"ignored"}, {"new"}, {"top.txt"}}));
}

TEST_F(WorkTreeShares, OneShareOrOneNameIsTheWholeTree) {
  write("src/main.c", "1\n");
  write("src/lib/x.c", "1\n");
  commit_all("first");
  EXPECT_EQ(split(4), (Runs{{}})) << "a single top-level folder";
  write("extra/new.c", "untracked\n");
  EXPECT_EQ(split(1), (Runs{{}}));
  EXPECT_EQ(split(0), (Runs{{}}));
  EXPECT_EQ(split(2), (Runs{{}})) << "src outweighs half of the whole";
  // Of 3 in all, extra weighs 1, a full third, so its run ends before src.
  EXPECT_EQ(split(3), (Runs{{"extra"}, {"src"}}));
}

TEST_F(WorkTreeShares, WithoutAnIndexTheWorkTreeAloneGivesTheNames) {
  write("one/a.txt", "1\n");
  write("two.txt", "1\n");
  ASSERT_FALSE(fs::exists(repo / ".git" / "index"));
  EXPECT_EQ(split(2), (Runs{{"one"}, {"two.txt"}}));
}

}  // namespace
}  // namespace pelmor::git
