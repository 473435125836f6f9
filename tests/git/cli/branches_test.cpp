#include "git/cli/branches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "branch_rows.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class Branches : public test::WorkingCopyTest {
 public:
  Strings listed() {
    auto branches = get_branches({.repo_path = repo.string()});
    EXPECT_TRUE(branches) << (branches ? "" : display_text(branches.error()));
    return branches ? test::describe_branches(*branches) : Strings{};
  }
};

TEST_F(Branches, ShowWhereEachBranchStandsAgainstItsUpstream) {
  git({"remote", "add", "origin", "/nowhere"});
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  git({"checkout", "--quiet", "-b", "ahead"});
  fixture.commit_all(repo, "one");
  git({"update-ref", "refs/remotes/origin/ahead", "HEAD~1"});
  git({"branch", "--quiet", "--set-upstream-to=origin/ahead"});
  git({"checkout", "--quiet", "-b", "pruned"});
  git({"update-ref", "refs/remotes/origin/pruned", "HEAD"});
  git({"branch", "--quiet", "--set-upstream-to=origin/pruned"});
  git({"update-ref", "-d", "refs/remotes/origin/pruned"});
  git({"checkout", "--quiet", "main"});
  git({"branch", "odd|name"});
  EXPECT_EQ(listed(), (Strings{"ahead|||origin/ahead|tracked|1/0", "main|*||-|none|0/0", "odd|name|||-|none|0/0",
                               "pruned|||origin/pruned|missing|0/0", "origin/ahead||remote|-|none|0/0"}));
}

TEST_F(Branches, ADetachedHeadIsNoBranch) {
  write("a.txt", "base\n");
  fixture.commit_all(repo, "base");
  git({"checkout", "--quiet", "--detach"});
  EXPECT_EQ(listed(), (Strings{"main|||-|none|0/0"}));
}

TEST_F(Branches, AFolderOutsideAnyRepositoryIsGitsFailure) {
  const auto folder = fixture.root() / "outside";
  std::filesystem::create_directories(folder);
  auto branches = get_branches({.repo_path = folder.string()});
  ASSERT_FALSE(branches);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(branches.error().value));
}

}  // namespace
}  // namespace pelmor::git
