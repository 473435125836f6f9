/*
 * Checks how the program reports and sets up the file of allowed signers that git uses to verify
 * SSH signatures. The tests build a signing setup through git config, ask for the status, add the
 * key, and then read back the file and the setting; two of them also let git verify a signed
 * commit. Repository scope writes inside the program's own folder, while global scope has a
 * default file under the home folder. Status and addition go together: the addition writes to the
 * target path that the status names, and afterwards the status says the key is trusted.
 */
#include "git/cli/allowed_signers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "file_text.h"
#include "git_fixture.h"
#include "signing_keys.h"
#include "support/crypto.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using enum SshAllowedSignerReason;

using test::read_text;

class AllowedSigners : public ::testing::Test {
 protected:
  // The order of these members matters: the environment needs the fixture, the repository is made
  // inside that environment, and the paths below are derived from the repository and the fixture's
  // home.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::SshKeyPair key = test::make_ssh_key(fixture.root() / "keys" / "id_ed25519", "ada@laptop");
  // The program keeps one file for each repository in its configuration folder, named by the
  // repository's git folder.
  fs::path program_folder = fixture.home() / ".config" / "com.dovek.pelmor" / "allowed-signers";
  // The file name is the SHA-256 of the path text of the .git folder, in lower-case hex. The text
  // must be spelled as the program spells it, since another spelling of the same folder would give
  // another name.
  fs::path default_file = program_folder / support::hex_lower(support::sha256((repo / ".git").string()));

  IdentityRequest local() { return {.repo_path = repo.string(), .scope = IdentityScope::local}; }

  void configure(const std::string& key_name, const std::string& value) {
    fixture.git(repo, {"config", key_name, value});
  }

  // Sets the three values an addition needs: the SSH format, a key and an address. Tests that want
  // one of them missing call configure themselves.
  void sign_with_ssh() {
    configure("gpg.format", "ssh");
    configure("user.signingkey", key.private_key.string());
    configure("user.email", "ada@example.com");
  }

  std::expected<SshAllowedSignerStatus, GitError> status(const IdentityRequest& request) {
    return get_ssh_allowed_signer_status(request);
  }
};

// The reasons have an order: the format, then a key setting, then an address, then whether the key
// can be read, and last the file and what it lists.
TEST_F(AllowedSigners, TheStatusNamesTheFirstThingMissing) {
  struct Case {
    std::string step;
    std::function<void()> change;
    SshAllowedSignerReason reason;
    std::optional<std::string> blocking_reason;
    bool setup_needed;
    std::optional<std::string> target_path;
    bool configured;
    bool exists;
    bool present;
    bool trusted;
  };
  const fs::path configured_file = program_folder / "signers";
  fs::create_directories(program_folder);
  // The steps build on each other: each change is made on top of the earlier ones, so a row's
  // expected values hold only at its place in the list. A key path that leads nowhere still counts
  // as present, because that flag is about the setting. With no address either, the missing
  // address is reported first, and the unreadable key shows up one row later, once the address is
  // set.
  const std::vector<Case> cases = {
      {"nothing set", [] {}, not_ssh, std::nullopt, false, std::nullopt, false, false, false, false},
      {"OpenPGP", [&] { configure("gpg.format", "openpgp"); }, not_ssh, std::nullopt, false, std::nullopt, false, false,
       false, false},
      {"SSH in capitals", [&] { configure("gpg.format", "SSH"); }, missing_signing_key, std::nullopt, false,
       std::nullopt, false, false, false, false},
      {"a key that is nowhere", [&] { configure("user.signingkey", (fixture.root() / "no-such-key").string()); },
       missing_email, "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL", false, std::nullopt, false, false, true, false},
      {"an e-mail address", [&] { configure("user.email", "ada@example.com"); }, unresolved_signing_key,
       "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED", false, std::nullopt, false, false, true, false},
      {"the private key, beside its .pub", [&] { configure("user.signingkey", key.private_key.string()); },
       untrusted_signing_key, std::nullopt, true, default_file.string(), false, false, true, false},
      {"a configured file that is not there",
       [&] { configure("gpg.ssh.allowedSignersFile", configured_file.string()); }, missing_allowed_signers_file,
       std::nullopt, true, configured_file.string(), true, false, true, false},
      {"a file that lists others",
       [&] { fixture.write_file(program_folder, "signers", "# comment\nbob@example.com ssh-ed25519 AAAAother\n"); },
       untrusted_signing_key, std::nullopt, true, configured_file.string(), true, true, true, false},
      {"a file that lists the key for anyone",
       [&] {
         // Appends to the file of the previous step, whose text ends in a line break. Cutting the
         // key line at its last space drops the trailing comment, and the entry names another
         // address, so the row shows that trust is decided by the key's type and data, not by the
         // comment or the address.
         std::ofstream(configured_file, std::ios::app)
             << "someone@else " << key.public_key_line.substr(0, key.public_key_line.rfind(' ')) << "\n";
       },
       trusted, std::nullopt, false, configured_file.string(), true, true, true, true},
      {"a listing file the repository names outside the program's folder",
       [&] {
         // The copy lists the key too, but it lies outside the program's folder. It is treated as
         // not configured, and the target goes back to the default file, which does not exist yet.
         fs::copy_file(configured_file, fixture.root() / "outside");
         configure("gpg.ssh.allowedSignersFile", (fixture.root() / "outside").string());
       },
       untrusted_signing_key, std::nullopt, true, default_file.string(), false, false, true, false},
  };
  for (const Case& c : cases) {
    c.change();
    auto found = status(local());
    // An assertion and not an expectation, because the result is dereferenced below and later
    // steps would build on a failed one.
    ASSERT_TRUE(found) << c.step << ": " << display_text(found.error());
    EXPECT_EQ(found->reason, c.reason) << c.step;
    EXPECT_EQ(found->blocking_reason, c.blocking_reason) << c.step;
    EXPECT_EQ(found->setup_needed, c.setup_needed) << c.step;
    EXPECT_EQ(found->target_path, c.target_path) << c.step;
    EXPECT_EQ(found->allowed_signers_configured, c.configured) << c.step;
    EXPECT_EQ(found->allowed_signers_exists, c.exists) << c.step;
    EXPECT_EQ(found->signing_key_present, c.present) << c.step;
    EXPECT_EQ(found->signing_key_trusted, c.trusted) << c.step;
    EXPECT_FALSE(found->resolved_public_key_fingerprint) << c.step;
  }
}

TEST_F(AllowedSigners, AddingTrustsTheKeySoThatGitCanVerifyItsSignatures) {
  sign_with_ssh();
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-S", "-m", "signed"});
  // The commit is signed, but git has no allowed signers file to check the key against yet, so
  // verification fails. The same command succeeds after the addition.
  EXPECT_FALSE(fixture.run_git(repo, {"verify-commit", "HEAD"}).succeeded());

  auto added = add_ssh_signing_key_to_allowed_signers(local());

  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(added->message, "PELMOR_SSH_ALLOWED_SIGNERS_ADDED");
  EXPECT_EQ(added->repo_path, repo.string());
  // An entry is the address, a space and the whole public key line, here with its comment.
  const std::string line = "ada@example.com " + key.public_key_line + "\n";
  EXPECT_EQ(read_text(default_file), line);
  // Writing the file is not enough: git finds it through this setting, so the addition has to
  // store the path in the repository's own configuration too.
  EXPECT_EQ(fixture.git(repo, {"config", "--local", "gpg.ssh.allowedSignersFile"}), default_file.string() + "\n");
  const support::ProcessOutput verified = fixture.run_git(repo, {"verify-commit", "HEAD"});
  EXPECT_TRUE(verified.succeeded()) << verified.stderr_text();

  // Adding again reports the same success, so a caller can repeat the call without looking at the
  // status first.
  auto again = add_ssh_signing_key_to_allowed_signers(local());
  ASSERT_TRUE(again) << display_text(again.error());
  EXPECT_EQ(again->message, "PELMOR_SSH_ALLOWED_SIGNERS_ADDED");
  EXPECT_EQ(read_text(default_file), line) << "a key listed already is not added twice";
  EXPECT_EQ(status(local())->reason, trusted);
}

// The repository sets its own signing key and takes the user's address from the global file, as
// git's commits here do: the repository's status and addition use that address.
TEST_F(AllowedSigners, TheRepositoryScopeUsesTheAddressGitUsesThere) {
  configure("gpg.format", "ssh");
  configure("user.signingkey", key.private_key.string());
  fixture.git(fixture.home(), {"config", "--global", "user.email", "ada@global.example"});

  auto found = status(local());
  ASSERT_TRUE(found) << display_text(found.error());
  EXPECT_EQ(found->reason, untrusted_signing_key);
  EXPECT_TRUE(found->setup_needed);
  EXPECT_FALSE(found->blocking_reason);

  auto added = add_ssh_signing_key_to_allowed_signers(local());
  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(read_text(default_file), "ada@global.example " + key.public_key_line + "\n");
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-S", "-m", "signed"});
  const support::ProcessOutput verified = fixture.run_git(repo, {"verify-commit", "HEAD"});
  EXPECT_TRUE(verified.succeeded()) << verified.stderr_text();

  // The repository's own address wins over the global one, as it does for git.
  configure("user.email", "ada@local.example");
  // Removes the file that holds the entry with the global address, so the text read next comes
  // from this addition alone.
  fs::remove(default_file);
  ASSERT_TRUE(add_ssh_signing_key_to_allowed_signers(local()));
  EXPECT_EQ(read_text(default_file), "ada@local.example " + key.public_key_line + "\n");

  // The global scope still reads the global file alone: it holds no signing setup here.
  auto global = status({.repo_path = repo.string(), .scope = IdentityScope::global});
  ASSERT_TRUE(global) << display_text(global.error());
  EXPECT_EQ(global->reason, not_ssh);
}

TEST_F(AllowedSigners, TheGlobalDefaultFileIsMadeWithItsFolders) {
  fixture.git(fixture.home(), {"config", "--global", "gpg.format", "ssh"});
  // The "key::" prefix puts the public key itself in the setting, so no key file has to be found.
  fixture.git(fixture.home(), {"config", "--global", "user.signingkey", "key::" + key.public_key_line});
  fixture.git(fixture.home(), {"config", "--global", "user.email", "ada@example.com"});
  // With the folder gone, the addition has to create both .config and git before it can write the
  // file.
  fs::remove_all(fixture.home() / ".config");
  // The repository path is empty because the global scope does not need a repository.
  const IdentityRequest global{.repo_path = "", .scope = IdentityScope::global};
  const fs::path expected = fixture.home() / ".config" / "git" / "pelmor_allowed_signers";

  auto before = status(global);
  ASSERT_TRUE(before) << display_text(before.error());
  // The status already names the target although neither the file nor its folders exist.
  EXPECT_EQ(before->target_path, expected.string());
  auto added = add_ssh_signing_key_to_allowed_signers(global);

  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(read_text(expected), "ada@example.com " + key.public_key_line + "\n");
  EXPECT_EQ(fixture.git(fixture.home(), {"config", "--global", "gpg.ssh.allowedSignersFile"}),
            expected.string() + "\n");
  EXPECT_EQ(status(global)->reason, trusted);

  const test::ScopedVariable no_home("HOME", std::nullopt);
  const test::ScopedVariable no_profile("USERPROFILE", std::nullopt);
  // With the setting gone, the target would again be the default file, whose path starts at the
  // home folder. Neither variable names one now, so the status is an error and not a success with
  // an empty path.
  fixture.git(fixture.home(), {"config", "--global", "--unset", "gpg.ssh.allowedSignersFile"});
  auto homeless = status(global);
  ASSERT_FALSE(homeless);
  EXPECT_EQ(display_text(homeless.error()), "Invalid input: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE");
}

TEST_F(AllowedSigners, AddsToAConfiguredFileOnItsOwnLine) {
  sign_with_ssh();
  const fs::path file = program_folder / "signers";
  configure("gpg.ssh.allowedSignersFile", file.string());
  // The text has no line break at its end. The addition must write one first, or the new entry
  // would run on from bob's key and spoil both.
  fixture.write_file(program_folder, "signers", "bob@example.com ssh-ed25519 AAAAbob");

  ASSERT_TRUE(add_ssh_signing_key_to_allowed_signers(local()));

  EXPECT_EQ(read_text(file), "bob@example.com ssh-ed25519 AAAAbob\nada@example.com " + key.public_key_line + "\n");
  EXPECT_EQ(fixture.git(repo, {"config", "--local", "gpg.ssh.allowedSignersFile"}), file.string() + "\n");
}

// A file the repository names outside the program's folder, or reached through a link out of it,
// is not one the program vouches for: the addition goes to the program's own file, which the
// repository's configuration then names, and the other file is left as it was.
TEST_F(AllowedSigners, TheRepositoryScopeWritesOnlyTheProgramsOwnFile) {
  sign_with_ssh();
  const std::string planted = "mallory@example.com ssh-ed25519 AAAAmallory\n";
  fixture.write_file(fixture.root(), "planted", planted);
  fs::create_directories(program_folder);
  // The link's own path is inside the program's folder and its target is outside, so comparing the
  // path text alone would accept it.
  fs::create_symlink(fixture.root() / "planted", program_folder / "link");
  // The second round starts with the default file of the first, which lists the key already. The
  // addition then leaves that file at one line but still has to point the setting away from the
  // link.
  for (const fs::path& named : {fixture.root() / "planted", program_folder / "link"}) {
    SCOPED_TRACE(named.string());
    configure("gpg.ssh.allowedSignersFile", named.string());
    auto before = status(local());
    ASSERT_TRUE(before) << display_text(before.error());
    EXPECT_EQ(before->target_path, default_file.string());
    EXPECT_FALSE(before->allowed_signers_configured);

    ASSERT_TRUE(add_ssh_signing_key_to_allowed_signers(local()));

    EXPECT_EQ(read_text(default_file), "ada@example.com " + key.public_key_line + "\n");
    // A write through the link would have changed this file, so it is read again in both rounds.
    EXPECT_EQ(read_text(fixture.root() / "planted"), planted);
    EXPECT_EQ(fixture.git(repo, {"config", "--local", "gpg.ssh.allowedSignersFile"}), default_file.string() + "\n");
    auto after = status(local());
    ASSERT_TRUE(after) << display_text(after.error());
    EXPECT_EQ(after->reason, trusted);
    EXPECT_TRUE(after->allowed_signers_configured);
    EXPECT_TRUE(after->allowed_signers_exists);
  }
}

TEST_F(AllowedSigners, RefusesWhatCannotBeSetUp) {
  struct Case {
    std::string step;
    std::function<void()> change;
    std::string error;
  };
  // These steps build on each other as well. Without the SSH format or without a key there is no
  // target file to write to; once both are set, the address is checked, and then whether the key
  // can be read.
  const std::vector<Case> cases = {
      {"not SSH", [] {}, "Invalid input: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET"},
      {"no key", [&] { configure("gpg.format", "ssh"); }, "Invalid input: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET"},
      {"no e-mail", [&] { configure("user.signingkey", key.private_key.string()); },
       "Invalid input: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL"},
      {"a key that is nowhere",
       [&] {
         configure("user.email", "ada@example.com");
         configure("user.signingkey", "~/no-such-key");
       },
       "Invalid input: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED"},
  };
  for (const Case& c : cases) {
    c.change();
    auto refused = add_ssh_signing_key_to_allowed_signers(local());
    ASSERT_FALSE(refused) << c.step;
    EXPECT_EQ(display_text(refused.error()), c.error) << c.step;
  }
  // The refusals come before any write, so not even an empty file is left behind.
  EXPECT_FALSE(fs::exists(default_file));
}

TEST_F(AllowedSigners, AnAddressThatWouldNameOtherSignersIsNotWritten) {
  sign_with_ssh();
  for (const std::string email : {"ada@example.com,*", "*", "ada@example.com bob@example.com", "a?a@example.com",
                                  "!bob@example.com", "ada@example.com\tx"}) {
    configure("user.email", email);
    auto refused = add_ssh_signing_key_to_allowed_signers(local());
    ASSERT_FALSE(refused) << email;
    EXPECT_TRUE(std::holds_alternative<GitError::InvalidInput>(refused.error().value)) << email;
  }
  fixture.git(repo, {"config", "user.email", "ada@example.com\nbob@example.com"});
  EXPECT_FALSE(add_ssh_signing_key_to_allowed_signers(local()));
  EXPECT_FALSE(fs::exists(default_file));
}

}  // namespace
}  // namespace pelmor::git
