#include "git/cli/remote_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

class RemoteEdit : public test::RefTest {
 protected:
  std::string r() const { return repo.string(); }
  std::string url_of(const std::string& name) { return git({"config", "--get", "remote." + name + ".url"}); }
};

TEST_F(RemoteEdit, AddAndSetUrlCheckTheUrlBeforeTheNameAndTrimBoth) {
  const test::LoggingGit logging(fixture.root() / "stub");
  const struct {
    std::string name;
    std::string url;
    std::string expected;
  } cases[] = {
      {"-x", " ", "Invalid input: Remote name and URL cannot be empty"},
      {"", "https://example.com/x.git", "Invalid input: Remote name cannot be empty"},
      {"upstream", "-x", "Invalid input: Remote URL cannot start with '-'"},
      {"upstream", "https://e.com/\x01", "Invalid input: Remote URL contains invalid control characters"},
      {"my remote", "https://example.com/x.git", "Invalid input: Remote name cannot contain whitespace"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_or_error(add_remote({.repo_path = r(), .name = c.name, .url = c.url})), c.expected) << c.name;
    EXPECT_EQ(message_or_error(set_remote_url({.repo_path = r(), .name = c.name, .url = c.url})), c.expected) << c.name;
  }
  EXPECT_EQ(("\n" + logging.calls()).find("\nremote "), std::string::npos) << logging.calls();
  EXPECT_EQ(
      message_or_error(add_remote({.repo_path = r(), .name = " upstream ", .url = " https://example.com/x.git "})),
      "Added remote 'upstream' (https://example.com/x.git)");
  EXPECT_EQ(url_of("upstream"), "https://example.com/x.git\n");
  EXPECT_EQ(message_or_error(set_remote_url({.repo_path = r(), .name = "upstream", .url = "/srv/other.git"})),
            "Updated URL for remote 'upstream' to '/srv/other.git'");
  EXPECT_EQ(url_of("upstream"), "/srv/other.git\n");
}

// The configuration keeps what the user typed but a password, which no run of git is given; the
// texts shown hide all the credentials.
TEST_F(RemoteEdit, APasswordInAUrlIsNeitherStoredNorPassedNorShown) {
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(
      message_or_error(add_remote({.repo_path = r(), .name = "up", .url = "https://user:pw%21@example.com/x.git"})),
      "Added remote 'up' (https://<redacted>@example.com/x.git)");
  EXPECT_EQ(url_of("up"), "https://user@example.com/x.git\n");
  EXPECT_EQ(message_or_error(set_remote_url({.repo_path = r(), .name = "up", .url = "ssh://git:pw%21@example.com/y"})),
            "Updated URL for remote 'up' to 'ssh://git:<redacted>@example.com/y'");
  EXPECT_EQ(url_of("up"), "ssh://git@example.com/y\n");
  EXPECT_EQ(message_or_error(set_remote_url({.repo_path = r(), .name = "up", .url = "https://TOKEN@example.com/x"})),
            "Updated URL for remote 'up' to 'https://<redacted>@example.com/x'");
  EXPECT_EQ(url_of("up"), "https://TOKEN@example.com/x\n");
  ASSERT_EQ(logging.calls_with("remote ").size(), 3U) << logging.calls();
  EXPECT_EQ(logging.calls().find("pw%21"), std::string::npos) << logging.calls();
}

TEST_F(RemoteEdit, RenameChecksTheOldNameThenTheNewOne) {
  git({"remote", "add", "one", "/nowhere"});
  EXPECT_EQ(message_or_error(rename_remote({.repo_path = r(), .old_name = "-one", .new_name = "a b"})),
            "Invalid input: Remote name cannot start with '-'");
  EXPECT_EQ(message_or_error(rename_remote({.repo_path = r(), .old_name = "one", .new_name = "a b"})),
            "Invalid input: Remote name cannot contain whitespace");
  EXPECT_EQ(message_or_error(rename_remote({.repo_path = r(), .old_name = " one ", .new_name = " two "})),
            "Renamed remote 'one' to 'two'");
  EXPECT_EQ(message_or_error(remove_remote({.repo_path = r(), .name = "two"})), "Removed remote 'two'");
  EXPECT_EQ(git({"remote"}), "");
  EXPECT_TRUE(
      std::holds_alternative<GitError::CommandFailed>(remove_remote({.repo_path = r(), .name = "two"}).error().value));
}

TEST_F(RemoteEdit, PruneReportsWhatGitPrunedAndNothingWhenThereWasNothing) {
  const auto remote = add_origin();
  git({"push", "--quiet", "origin", "main:stale"});
  git({"fetch", "--quiet", "origin"});
  auto quiet = prune_remote({.repo_path = r(), .name = "origin"});
  ASSERT_TRUE(quiet) << display_text(quiet.error());
  EXPECT_EQ(quiet->message, "Pruned stale tracking branches for 'origin'");
  EXPECT_EQ(quiet->output, std::nullopt);
  fixture.git(remote, {"branch", "-D", "stale"});
  auto pruned = prune_remote({.repo_path = r(), .name = " origin "});
  ASSERT_TRUE(pruned);
  EXPECT_NE(pruned->output.value_or("").find("origin/stale"), std::string::npos);
  EXPECT_EQ(refs(repo, "refs/remotes"), "refs/remotes/origin/main\n");
}

}  // namespace
}  // namespace pelmor::git
