/*
 * Checks how the Git directory of a checkout is found, whether .git is a folder or a file holding
 * a "gitdir:" pointer. Real worktrees and submodules made by git cover the usual layouts, while
 * hand-written pointer files cover line ends and targets that lead nowhere. Every test builds its
 * folders under a fixture root and calls find_git_directory on them.
 */
#include "watcher/git_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git_fixture.h"

namespace pelmor::watcher {
namespace {

namespace fs = std::filesystem;

TEST(GitDirectory, FollowsGitFilesOfLinkedWorktreesAndSubmodules) {
  test::GitFixture fixture;
  const fs::path main = fixture.init_repository("main");
  fixture.commit_all(main, "first");
  fixture.git(main, {"worktree", "add", "--quiet", "-b", "side", (fixture.root() / "linked").string()});
  const fs::path library = fixture.init_repository("library");
  fixture.commit_all(library, "library");
  // Git refuses by default to clone a submodule over the file transport, so the setting is needed
  // for a local library.
  fixture.git(main, {"-c", "protocol.file.allow=always", "submodule", "add", "--quiet", library.string(), "lib"});

  struct Case {
    fs::path repo;
    fs::path git_directory;
  };
  const std::vector<Case> cases = {
      {main, main / ".git"},
      {fixture.root() / "linked", main / ".git" / "worktrees" / "linked"},
      {main / "lib", main / ".git" / "modules" / "lib"},
  };
  for (const auto& c : cases) {
    auto found = find_git_directory(c.repo.string());
    ASSERT_TRUE(found) << c.repo << ": " << found.error();
    // A pointer may be relative, and a path such as lib/../.git/modules/lib equals the expected
    // one only after both are resolved.
    EXPECT_EQ(fs::weakly_canonical(*found), fs::weakly_canonical(c.git_directory)) << c.repo;
  }
}

TEST(GitDirectory, NamesThePathAsGivenWhenThereIsNoGitDirectory) {
  test::GitFixture fixture;
  const fs::path root = fixture.root();
  fs::create_directories(root / "plain folder");
  fs::create_directories(root / "broken" / "elsewhere");
  fixture.write_file(root / "garbage", ".git", "not a pointer\n");
  fixture.write_file(root / "dangling", ".git", "gitdir: ../nowhere\n");
  fixture.write_file(root / "empty", ".git", "gitdir: \n");
  // The target exists but is a regular file, so checking for existence alone would wrongly accept
  // it.
  fixture.write_file(root / "to-a-file", ".git", "gitdir: ../garbage/.git\n");
  // The link's target is never created, which makes .git a dangling link.
  fs::create_symlink(root / "nowhere", root / "broken" / ".git");

  // The first path ends in a slash, which the message must keep.
  for (const std::string& path :
       {(root / "plain folder").string() + "/", (root / "garbage").string(), (root / "dangling").string(),
        (root / "empty").string(), (root / "to-a-file").string(), (root / "broken").string(),
        (root / "missing").string()}) {
    const auto found = find_git_directory(path);
    ASSERT_FALSE(found) << path << " gave " << *found;
    EXPECT_EQ(found.error(), "No .git directory found in " + path);
  }
}

TEST(GitDirectory, ReadsARelativeOrAbsolutePointerWithItsLineEnd) {
  test::GitFixture fixture;
  const fs::path target = fixture.root() / "store";
  fs::create_directories(target);
  // A relative pointer counts from the folder that holds the .git file: checkout/../store is
  // store. A carriage return left on the end would name a folder that does not exist.
  const std::vector<std::string> pointers = {"gitdir: ../store\n", "gitdir: ../store\r\n", "gitdir: ../store",
                                             "gitdir: " + target.string() + "\n"};
  for (const auto& pointer : pointers) {
    const fs::path repo = fixture.root() / "checkout";
    fixture.write_file(repo, ".git", pointer);
    auto found = find_git_directory(repo.string());
    ASSERT_TRUE(found) << pointer << ": " << found.error();
    EXPECT_EQ(fs::weakly_canonical(*found), fs::weakly_canonical(target)) << pointer;
  }
}

}  // namespace
}  // namespace pelmor::watcher
