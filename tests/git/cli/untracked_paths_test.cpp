/*
 * Checks which paths count as untracked when stashing, using a repository that mixes tracked,
 * ignored, new and nested content. The expected list is in byte order, and .gitignore is absent
 * from it because it was committed.
 */
#include "git/cli/untracked_paths.h"

#include <gtest/gtest.h>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

TEST(UntrackedPaths, ListsUntrackedFilesButNotIgnoredOnesOrNestedRepositories) {
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment(fixture);
  const auto repository = fixture.init_repository();
  fixture.write_file(repository, "tracked.txt", "t");
  fixture.write_file(repository, ".gitignore", "*.log\n");
  fixture.commit_all(repository, "first");
  fixture.write_file(repository, "new file.txt", "n");
  fixture.write_file(repository, "dir/inner.txt", "i");
  fixture.write_file(repository, "noise.log", "x");
  fixture.write_file(repository, "caf\xc3\xa9.txt", "u");
  // The byte FF cannot occur in UTF-8, so the name comes back with U+FFFD, the bytes EF BF BD, in
  // its place. The well-formed é before it must come through unchanged and unquoted.
  fixture.write_file(repository, "bad\xff.txt", "b");
  fixture.git(repository, {"init", "-q", "nested"});

  auto paths = list_stash_untracked_paths(RepoRequest{.repo_path = repository.string()});
  ASSERT_TRUE(paths) << display_text(paths.error());
  EXPECT_EQ(*paths,
            (std::vector<std::string>{"bad\xef\xbf\xbd.txt", "caf\xc3\xa9.txt", "dir/inner.txt", "new file.txt"}));
}

TEST(UntrackedPaths, RefusesAMissingRepository) {
  auto paths = list_stash_untracked_paths(RepoRequest{.repo_path = "/nonexistent/pelmor/repo"});
  ASSERT_FALSE(paths);
  EXPECT_TRUE(std::holds_alternative<GitError::InvalidInput>(paths.error().value));
}

}  // namespace
}  // namespace pelmor::git
