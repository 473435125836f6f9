/*
 * Exercises the reading and writing of git's identity settings against real configuration files.
 * The get_identity tests store values with git config and compare the returned fields; the
 * set_identity tests send a request and read the repository's own file back through git. The
 * fixture, its git environment and the repository are set up in that order for each test. A
 * setting that is not stored has to come back as an empty optional, which differs from a stored
 * false.
 */
#include "git/cli/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class Identity : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  // The value git has for `key` in the repository's own file, or "<unset>".
  std::string local_value(const std::string& key) {
    const support::ProcessOutput output = fixture.run_git(repo, {"config", "--local", "--get", key});
    // git config --get exits with 1 for a key that is not set. Otherwise the output ends in one
    // line feed, and only that is cut, so blanks at the end of a value survive.
    if (output.exit_code == 1) return "<unset>";
    std::string value = output.stdout_text();
    if (!value.empty()) value.pop_back();
    return value;
  }

  SetIdentityRequest local_request() { return {.repo_path = repo.string(), .scope = IdentityScope::local}; }
};

TEST_F(Identity, ReadsTheScopesOwnValues) {
  fixture.git(repo, {"config", "user.name", " Ada  Tester "});
  fixture.git(repo, {"config", "user.email", "ada@example.com"});
  fixture.git(repo, {"config", "gpg.format", "ssh"});
  fixture.git(repo, {"config", "commit.gpgsign", "yes"});
  // Only the included file holds a signing key, so a key in the result would show that the lookup
  // had left the repository's own file.
  fixture.write_file(repo, "included.conf", "[user]\n\tsigningkey = from-an-include\n");
  fixture.git(repo, {"config", "include.path", (repo / "included.conf").string()});
  fixture.git(fixture.home(), {"config", "--global", "user.name", "Global Name"});

  auto local = get_identity({.repo_path = repo.string(), .scope = IdentityScope::local});
  ASSERT_TRUE(local) << display_text(local.error());
  EXPECT_EQ(local->name, " Ada  Tester ");
  EXPECT_EQ(local->email, "ada@example.com");
  EXPECT_FALSE(local->signing_key) << "includes are not followed";
  EXPECT_EQ(local->signing_format, "ssh");
  EXPECT_FALSE(local->ssh_key_path);
  EXPECT_EQ(local->commit_signing_enabled, true);

  // The global scope needs no repository, so a blank path is accepted here. The email and the
  // signing switch were set only locally and must not show through.
  auto global = get_identity({.repo_path = " ", .scope = IdentityScope::global});
  ASSERT_TRUE(global) << display_text(global.error());
  EXPECT_EQ(global->name, "Global Name");
  EXPECT_FALSE(global->email);
  EXPECT_FALSE(global->commit_signing_enabled);
}

TEST_F(Identity, CommitSigningIsTrueFalseOrUnset) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<bool> reported;
  };
  for (const Case& c :
       {Case{"false", false}, Case{"off", false}, Case{"TRUE", true}, Case{std::nullopt, std::nullopt}}) {
    // git exits with 5 when the key to unset is not there, as on the first pass, so the result is
    // not looked at.
    fixture.run_git(repo, {"config", "--unset", "commit.gpgsign"});
    if (c.stored) fixture.git(repo, {"config", "commit.gpgsign", *c.stored});
    auto identity = get_identity({.repo_path = repo.string()});
    ASSERT_TRUE(identity) << display_text(identity.error());
    EXPECT_EQ(identity->commit_signing_enabled, c.reported) << c.stored.value_or("unset");
  }
}

TEST_F(Identity, PathsAreCheckedAsForEveryOperation) {
  const std::string missing = (fixture.root() / "missing").string();
  struct Case {
    std::string path;
    IdentityScope scope;
    std::string error;
  };
  // A path that is given gets checked even for the global scope, which could do without one; a
  // blank path is an error for the local scope.
  const std::vector<Case> cases = {
      {missing, IdentityScope::global, "Invalid input: Repository path does not exist: " + missing},
      {" ", IdentityScope::local, "Invalid input: Repository path cannot be empty"},
  };
  for (const Case& c : cases) {
    auto read = get_identity({.repo_path = c.path, .scope = c.scope});
    ASSERT_FALSE(read);
    EXPECT_EQ(display_text(read.error()), c.error);
    auto written = set_identity({.repo_path = c.path, .scope = c.scope, .name = "x"});
    ASSERT_FALSE(written);
    EXPECT_EQ(display_text(written.error()), c.error) << "a path error is not a save failure";
  }
}

TEST_F(Identity, WritesSetsAndRemovesWhatTheRequestSays) {
  fixture.git(repo, {"config", "user.name", "Old Name"});
  fixture.git(repo, {"config", "user.email", "old@example.com"});
  fixture.git(repo, {"config", "user.signingkey", "OLDKEY"});

  SetIdentityRequest change = local_request();
  change.name = " \t";                    // blank: removed
  change.email = "kept-out@example.com";  // cleared below, so removed all the same
  // Has to reach git as a value in spite of its leading dash.
  change.signing_format = "-looks-like-an-option";
  // Stored under gpg.ssh.allowedSignersFile as typed: the ~ is not expanded.
  change.ssh_key_path = "~/.ssh/allowed_signers";
  // false is a value to write, unlike an empty optional, which leaves the setting alone.
  change.commit_signing_enabled = false;
  change.clear_fields = {IdentityField::email};

  auto result = set_identity(change);

  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->message, "Git identity updated");
  EXPECT_EQ(result->repo_path, repo.string());
  EXPECT_EQ(result->backend_used, "git-cli");
  EXPECT_FALSE(result->output);
  EXPECT_EQ(local_value("user.name"), "<unset>");
  EXPECT_EQ(local_value("user.email"), "<unset>");
  EXPECT_EQ(local_value("user.signingkey"), "OLDKEY") << "a field the request leaves out stays";
  EXPECT_EQ(local_value("gpg.format"), "-looks-like-an-option");
  EXPECT_EQ(local_value("gpg.ssh.allowedSignersFile"), "~/.ssh/allowed_signers");
  EXPECT_EQ(local_value("commit.gpgsign"), "false");

  SetIdentityRequest clear_all = local_request();
  clear_all.commit_signing_enabled = true;
  // Clearing wins over the true set above. user.name is already gone by now, so removing it again
  // must not count as a failure.
  clear_all.clear_fields = {IdentityField::name, IdentityField::signing_key, IdentityField::commit_signing_enabled};
  ASSERT_TRUE(set_identity(clear_all)) << "removing what is not set succeeds";
  EXPECT_EQ(local_value("user.signingkey"), "<unset>");
  EXPECT_EQ(local_value("commit.gpgsign"), "<unset>");
}

TEST_F(Identity, TheFirstFailedWriteStopsTheRestAndKeepsWhatWasWritten) {
  // The script fails any command that mentions user.email and hands the others on to git. Writes
  // go name, email, signing key, so the name is stored, the email fails and the key is not tried;
  // nothing is rolled back.
  const test::ScopedConfiguredGit git(test::write_script(
      fixture.root() / "bin", "git",
      "case \"$*\" in *user.email*) echo 'error: could not lock config file' >&2; exit 255;; esac\nexec git \"$@\""));
  SetIdentityRequest change = local_request();
  change.name = "New Name";
  change.email = "new@example.com";
  change.signing_key = "NEWKEY";

  auto result = set_identity(change);

  ASSERT_FALSE(result);
  const std::string text = display_text(result.error());
  EXPECT_TRUE(text.starts_with("Invalid input: PELMOR_ERROR_IDENTITY_SAVE_FAILED: ")) << text;
  EXPECT_NE(text.find("Git command failed: git config --local user.email new@example.com"), std::string::npos) << text;
  EXPECT_NE(text.find("could not lock config file"), std::string::npos) << text;
  EXPECT_EQ(local_value("user.name"), "New Name");
  EXPECT_EQ(local_value("user.signingkey"), "<unset>");
}

}  // namespace
}  // namespace pelmor::git
