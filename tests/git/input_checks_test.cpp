#include "git/input_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;

constexpr std::string_view broken_head =
    "Invalid input: This repository has a broken HEAD ref - the clone was likely interrupted. Delete the directory "
    "and re-clone.";

template <class T>
std::string outcome(const std::expected<T, GitError>& result) {
  return result ? "ok" : display_text(result.error());
}

TEST(InputChecks, RepositoryPathIsTrimmedAndMustExist) {
  test::GitFixture fixture;
  const fs::path folder = fixture.root() / "a folder";
  fs::create_directories(folder);
  fixture.write_file(fixture.root(), "a file", "x");
  fs::create_symlink(fixture.root() / "nowhere", fixture.root() / "dangling");
  struct Case {
    std::string text;
    std::expected<fs::path, std::string> expected;
  };
  const std::vector<Case> cases = {
      {folder.string(), folder},
      {" \t" + folder.string() + " \n", folder},
      {(fixture.root() / "a file").string(), fixture.root() / "a file"},
      {"", std::unexpected("Invalid input: Repository path cannot be empty")},
      {" \t\n ", std::unexpected("Invalid input: Repository path cannot be empty")},
      {" /nonexistent/pelmor ", std::unexpected("Invalid input: Repository path does not exist: /nonexistent/pelmor")},
      {(fixture.root() / "dangling").string(),
       std::unexpected("Invalid input: Repository path does not exist: " + (fixture.root() / "dangling").string())},
  };
  for (const auto& c : cases) {
    auto path = normalise_repo_path(c.text);
    if (c.expected) {
      EXPECT_EQ(path, *c.expected) << "[" << c.text << "]";
    } else {
      EXPECT_EQ(outcome(path), c.expected.error()) << "[" << c.text << "]";
    }
  }
}

TEST(InputChecks, LocationsThatGitWouldMisreadAreRefused) {
  struct Case {
    std::string location;
    std::string label;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://example.com/r.git", "Remote URL", "ok"},
      {"  git@example.com:r.git \n", "Remote URL", "ok"},
      {"https://exämple.com/r.git", "Remote URL", "ok"},
      {"", "Repository URL", "Invalid input: Repository URL cannot be empty"},
      {" \t ", "Remote URL", "Invalid input: Remote URL cannot be empty"},
      {"-uupload-pack=touch /tmp/x", "Remote URL", "Invalid input: Remote URL cannot start with '-'"},
      {"  --upload-pack=x", "Repository URL", "Invalid input: Repository URL cannot start with '-'"},
      {"https://example.com/\tr.git", "Remote URL", "Invalid input: Remote URL contains invalid control characters"},
      {"https://example.com/r.git\nx", "Remote URL", "Invalid input: Remote URL contains invalid control characters"},
      {"https://example.com/\x7Fr", "Remote URL", "Invalid input: Remote URL contains invalid control characters"},
      {"https://example.com/\xC2\x85r", "Remote URL", "Invalid input: Remote URL contains invalid control characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_git_location(c.location, c.label)), c.expected) << "[" << c.location << "]";
  }
}

TEST(InputChecks, TildeExpandsToTheHomeFolder) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> with_home = {
      {"~", "/home/ada/"},
      {"~/.ssh/id_ed25519.pub", "/home/ada/.ssh/id_ed25519.pub"},
      {"~//\\name", "/home/ada/name"},
      {"~~/name", "~~/name"},
      {"~\\keys\\id.pub", "/home/ada/keys\\id.pub"},
      {"~ada/.ssh", "~ada/.ssh"},
      {"keys/~/id", "keys/~/id"},
      {"/etc/ssh", "/etc/ssh"},
      {"", ""},
  };
  {
    ScopedVariable home("HOME", "/home/ada");
    for (const auto& c : with_home) EXPECT_EQ(expand_user_path(c.text), fs::path(c.expected)) << c.text;
  }
  ScopedVariable no_home("HOME", std::nullopt);
  {
    ScopedVariable profile("USERPROFILE", "/profiles/ada");
    EXPECT_EQ(expand_user_path("~/x"), fs::path("/profiles/ada/x"));
  }
  ScopedVariable no_profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(expand_user_path("~/x"), fs::path("~/x"));
}

class RepositoryValidation : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
};

TEST_F(RepositoryValidation, OpensTheTopFolderOfTheWorkTree) {
  fixture.write_file(repo, "sub/deeper/file", "x");
  fixture.commit_all(repo, "first");
  const fs::path top = fs::canonical(repo);
  auto opened = validate_repo_path("  " + (repo / "sub" / "deeper").string() + " ");
  ASSERT_TRUE(opened) << display_text(opened.error());
  EXPECT_EQ(*opened,
            (OperationResult{
                .message = "Opened repository " + top.string(), .repo_path = top.string(), .backend_used = "git-cli"}));
}

TEST_F(RepositoryValidation, UnbornBranchIsFine) { EXPECT_EQ(outcome(validate_repo_path(repo.string())), "ok"); }

TEST_F(RepositoryValidation, FolderOutsideAnyWorkTreeFailsWithGitsMessage) {
  const fs::path outside = fixture.root() / "outside";
  fs::create_directories(outside);
  auto opened = validate_repo_path(outside.string());
  ASSERT_FALSE(opened);
  ASSERT_TRUE(std::holds_alternative<GitError::CommandFailed>(opened.error().value));
  const std::string shown = display_text(opened.error());
  EXPECT_TRUE(
      shown.starts_with("The repository state blocks this operation.\nGit command failed: git rev-parse "
                        "--show-toplevel\nfatal: not a git repository"))
      << shown;
}

// An interrupted clone leaves the branch file without a valid commit id in it.
TEST_F(RepositoryValidation, CorruptBranchIsReportedAsABrokenHead) {
  fixture.commit_all(repo, "first");
  for (const std::string contents : {"garbage\n", "", "0123\n"}) {
    std::ofstream(repo / ".git" / "refs" / "heads" / "main", std::ios::trunc) << contents;
    EXPECT_EQ(outcome(validate_repo_path(repo.string())), broken_head) << "[" << contents << "]";
    EXPECT_EQ(outcome(check_head_broken(repo)), broken_head) << "[" << contents << "]";
  }
}

TEST_F(RepositoryValidation, HeadCheckPassesEverythingElse) {
  EXPECT_EQ(outcome(check_head_broken(repo)), "ok") << "unborn";
  fixture.commit_all(repo, "first");
  EXPECT_EQ(outcome(check_head_broken(repo)), "ok") << "healthy";
  fixture.git(repo, {"checkout", "--quiet", "--detach"});
  EXPECT_EQ(outcome(check_head_broken(repo)), "ok") << "detached";
  EXPECT_EQ(outcome(check_head_broken(fixture.root())), "ok") << "not a repository";
  EXPECT_EQ(outcome(check_head_broken(fixture.root() / "missing")), "ok") << "git cannot start";
}

}  // namespace
}  // namespace pelmor::git
