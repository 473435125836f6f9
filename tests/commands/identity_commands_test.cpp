/*
 * Checks the identity commands by setting and reading a git identity and by adding an SSH signing
 * key to the allowed signers. Values go in through the command harness and are then read back by a
 * second route, git's own configuration or the signers file, so a reply that merely claims success
 * is not enough.
 */
#include "commands/identity_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command_harness.h"
#include "signing_keys.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class IdentityCommands : public ::testing::Test {
 protected:
  IdentityCommands() { register_identity_commands(harness.registry); }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

TEST_F(IdentityCommands, TheGlobalScopeNeedsNoRepositoryAndTheLocalOneDoes) {
  // The blank repoPath is deliberate: the global scope must not look at it, while the same blank
  // is refused for the local scope further down. The scope is written "Global" here and "global"
  // when read, and both must be accepted.
  const json global = {{"repoPath", " "}, {"scope", "Global"}, {"name", "Ada"}, {"email", "ada@example.com"}};
  auto answer = harness.start("set_identity", {{"request", global}});
  // A command that hangs is reported after a minute by this check instead of blocking in get().
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto set = answer.get();
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(json::parse(set.json).at("message"), "Git identity updated");
  EXPECT_EQ(fixture.git(fixture.home(), {"config", "--global", "user.email"}), "ada@example.com\n");
  const auto read = harness.call("get_identity", {{"request", {{"repoPath", ""}, {"scope", "global"}}}});
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_EQ(json::parse(read.json).at("name"), "Ada");
  EXPECT_TRUE(json::parse(read.json).at("signingKey").is_null());

  const std::string blank_repository = json_quoted("Invalid input: Repository path cannot be empty");
  for (const std::string command : {"set_identity", "get_identity"}) {
    const auto local = harness.call(command, {{"request", {{"repoPath", " "}, {"scope", "local"}, {"name", "Bo"}}}});
    EXPECT_FALSE(local.ok) << command;
    EXPECT_EQ(local.json, blank_repository) << command;
  }
}

TEST_F(IdentityCommands, AddingTheSigningKeyTwiceListsItOnceAndTrustsIt) {
  const auto key = test::make_ssh_key(fixture.root() / "keys" / "id_ed25519", "ada@laptop");
  // The format, the key and the email must be configured before the first call; the email and the
  // public key make up the expected line.
  fixture.git(repo, {"config", "gpg.format", "ssh"});
  fixture.git(repo, {"config", "user.signingkey", key.private_key.string()});
  fixture.git(repo, {"config", "user.email", "ada@example.com"});
  const json request = {{"request", {{"repoPath", repo.string()}, {"scope", "local"}}}};
  for (int round = 0; round < 2; ++round) {
    const auto added = harness.call("add_ssh_signing_key_to_allowed_signers", request);
    ASSERT_TRUE(added.ok) << added.json;
    EXPECT_EQ(json::parse(added.json).at("message"), "PELMOR_SSH_ALLOWED_SIGNERS_ADDED");
  }
  // The repository names the program's own file, which git reads as well.
  std::string named = fixture.git(repo, {"config", "--local", "gpg.ssh.allowedSignersFile"});
  // git ends its output with a newline, which would otherwise become part of the path.
  named.pop_back();
  EXPECT_EQ(fs::path(named).parent_path(), fixture.home() / ".config" / "com.dovek.pelmor" / "allowed-signers");
  const std::string listed = test::read_file_text(named);
  // Comparing the whole file, not searching in it, is what proves that the second round added no
  // second line.
  EXPECT_EQ(listed, "ada@example.com " + key.public_key_line + "\n");
  const auto status = harness.call("get_ssh_allowed_signer_status", request);
  ASSERT_TRUE(status.ok) << status.json;
  EXPECT_EQ(json::parse(status.json).at("signingKeyTrusted"), true) << status.json;
}

}  // namespace
}  // namespace pelmor::commands
