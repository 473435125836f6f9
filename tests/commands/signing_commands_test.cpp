/*
 * Exercises the signing commands against real processes: listing secret keys, finding a
 * repository's signing format, and verifying commit signatures. Some checks call the command
 * functions directly, others go by name through CommandHarness, which also covers how requests are
 * decoded and answers written as JSON. Scripts installed as gpg.program stand in for gpg or log
 * its runs, and the files they write tell the tests when a run has started and with which
 * arguments. The cancellation tests depend on that order: a listing must be seen running before
 * the next step acts on it.
 */
#include "commands/signing_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <system_error>
#include <thread>

#include "../git/signing/signing_fixtures.h"
#include "command_harness.h"
#include "git/signing/identity_signing_context.h"
#include "git/signing/signature_verification.h"
#include "git/signing/signing_key_listing.h"
#include "loopback_hkp_server.h"
#include "process_watch.h"
#include "signing_keys.h"
#include "support/json_record.h"
#include "support/temporary_directory.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using git::IdentityScope;
using git::SignatureStatus;
using git::signing::gpg_list_cancelled_code;
using git::signing::ProcessVerificationRunner;
using git::signing::signing_context;
using git::signing::signing_context_failed_code;
using git::signing::verify_commit_signatures;
using nlohmann::json;

constexpr std::string_view listing =
    "sec:u:255:22:AAAA0000BBBB1111:1700000000:::u:::scSC:::::::23::0:\\n"
    "fpr:::::::::1111111111111111111111111111111111111111:\\n"
    "uid:u::::1700000000::HASH::Ada <ada@example.com>::::::::::0:\\n";

class SigningKeyListingCommands : public ::testing::Test {
 protected:
  SigningKeyListingCommands() { register_signing_commands(harness.registry); }

  // A gpg stand-in made the global gpg.program: it notes its process id and arguments, then runs
  // `body`.
  void use_gpg(std::string_view body) {
    // The arguments are written before the process id, so whoever has seen the id can already read
    // the arguments. Both files are overwritten by each run and describe the latest one only.
    const fs::path program = test::write_script(fixture.root() / "bin", "fake-gpg",
                                                "echo \"$*\" > '" + arguments_file().string() + "'\necho $$ > '" +
                                                    pid_file().string() + "'\n" + std::string(body));
    fixture.git(repo, {"config", "--global", "gpg.program", program.string()});
  }
  fs::path pid_file() const { return fixture.root() / "gpg.pid"; }
  fs::path arguments_file() const { return fixture.root() / "gpg.args"; }

  std::future<std::expected<std::vector<git::GpgSigningKey>, std::string>> list_in(std::string window,
                                                                                   std::string request_id) {
    // The strings are captured by value because the listing may still run after this function has
    // returned. The future of std::async waits in its destructor, so a test cannot leave while the
    // thread still uses the fixture's members.
    return std::async(std::launch::async, [this, window, request_id] {
      return list_gpg_signing_keys({window}, {.repo_path = repo.string(), .request_id = request_id}, {manager});
    });
  }
  // Waits for the stand-in of the listing just started, and forgets it for the next one.
  pid_t started_gpg() {
    const pid_t pid = test::pid_written_to(pid_file());
    fs::remove(pid_file());
    return pid;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
  git::GpgKeyListingManager manager;
};

using Listed = std::expected<std::vector<git::GpgSigningKey>, std::string>;
// Has the same type as a listing's answer, so one comparison checks both that it failed and that
// the error is the cancel code.
const Listed cancelled = std::unexpected(std::string(gpg_list_cancelled_code));

TEST_F(SigningKeyListingCommands, AnswersTheKeysThroughTheCommandAndStartsTheConfiguredGpgWithItsArguments) {
  use_gpg("printf '" + std::string(listing) + "'");
  // Calls by name find their manager in the harness state, so one is managed there; the fixture's
  // own manager serves the direct calls.
  harness.state.manage(std::make_shared<git::GpgKeyListingManager>());
  const auto listed =
      harness.call("list_gpg_signing_keys", {{"request", {{"repoPath", repo.string()}, {"requestId", "r1"}}}});
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, R"([{"fingerprint":"1111111111111111111111111111111111111111",)"
                         R"("userIds":["Ada <ada@example.com>"],"expiresAt":null,"hardwareBacked":false}])");
  EXPECT_EQ(test::read_file_text(arguments_file()),
            "--batch --no-tty --with-colons --with-fingerprint --with-subkey-fingerprint --list-secret-keys\n");
  // The listing has already answered, so nothing is left to cancel under this id, and the command
  // still succeeds.
  EXPECT_TRUE(harness.call("cancel_gpg_signing_keys", {{"requestId", "r1"}}).ok);

  const std::string request = "invalid args `request` for command `list_gpg_signing_keys`: ";
  // A json object holds each key once, so a request with a repeated field can only be sent as raw
  // text.
  const auto twice =
      harness.call_text("list_gpg_signing_keys", R"({"request":{"repoPath":"a","repoPath":"b","requestId":"r"}})");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.json.find("duplicate field `repoPath`"), std::string::npos) << twice.json;
  // A braced list of plain strings becomes a JSON array, read by position. The request has two
  // fields, so arrays of one and of three elements are both refused.
  const auto one = harness.call("list_gpg_signing_keys", {{"request", {"a"}}});
  EXPECT_FALSE(one.ok);
  EXPECT_NE(one.json.find(request), std::string::npos) << one.json;
  EXPECT_NE(one.json.find("struct GpgSigningKeysRequest with 2 elements"), std::string::npos) << one.json;
  const auto three = harness.call("list_gpg_signing_keys", {{"request", {"a", "b", "c"}}});
  EXPECT_FALSE(three.ok);
  EXPECT_NE(three.json.find(request), std::string::npos) << three.json;
}

TEST_F(SigningKeyListingCommands, ANewerListingOfTheWindowCancelsTheOlderAndOnlyItsOwnIdCancelsIt) {
  // Each stand-in answers once the test releases it: a listing still running then gives its keys.
  const fs::path release = fixture.root() / "release";
  use_gpg("until [ -e '" + release.string() + "' ]; do sleep 0.01; done\nprintf '" + std::string(listing) + "'");
  auto first = list_in("settings", "list-1");
  // Waiting here makes sure the first listing is registered and running before the second begins;
  // started together, either could turn out to be the older one.
  const pid_t first_gpg = started_gpg();
  auto second = list_in("settings", "list-2");
  const pid_t second_gpg = started_gpg();
  ASSERT_TRUE(first_gpg && second_gpg);
  EXPECT_EQ(first.get(), cancelled);
  EXPECT_FALSE(test::process_running(first_gpg));

  // The first has finished; the second is still registered, and neither the first's id nor another
  // window's reaches it. A cancel stops a listing before it returns, so had one reached the second,
  // the released stand-in's keys would come too late.
  cancel_gpg_signing_keys({"settings"}, "list-1", {manager});
  cancel_gpg_signing_keys({"main"}, "list-2", {manager});
  fixture.write_file(fixture.root(), "release", "");
  // Keys in the answer prove that neither cancel above reached this listing, since a cancelled one
  // would give the cancel code instead.
  const auto listed = second.get();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 1u);

  // Its own id in its own window stops the next one.
  fs::remove(release);
  auto third = list_in("settings", "list-3");
  const pid_t third_gpg = started_gpg();
  ASSERT_NE(third_gpg, 0);
  cancel_gpg_signing_keys({"settings"}, "list-3", {manager});
  EXPECT_EQ(third.get(), cancelled);
  EXPECT_FALSE(test::process_running(third_gpg));
}

TEST_F(SigningKeyListingCommands, ClosingTheWindowEndsGpgAtOnce) {
  // Thanks to exec, the noted process id becomes that of sleep, so the check at the end looks at
  // the process that was really running.
  use_gpg("exec sleep 60");
  auto listing_run = list_in("settings", "list-1");
  const pid_t gpg = started_gpg();
  ASSERT_NE(gpg, 0);
  manager.listings->cancel_window("settings");
  // Well before gpg's own minute would end it.
  ASSERT_EQ(listing_run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(listing_run.get(), cancelled);
  EXPECT_FALSE(test::process_running(gpg));
}

class IdentitySigningContextCommand : public test::SigningContextTest {
 protected:
  IdentitySigningContextCommand() { register_signing_commands(harness.registry); }

  test::CommandHarness harness{fixture, false};
};

constexpr auto local = IdentityScope::local;

TEST_F(IdentitySigningContextCommand, FailsWithItsCodeAndReadsItsRequestInBothForms) {
  const std::unexpected<std::string> failed_code{std::string(signing_context_failed_code)};
  // The last argument is the repository path: a blank one and a folder that does not exist fail
  // alike, even when a format is passed.
  EXPECT_EQ(format(local, std::nullopt, false, " "), failed_code);
  EXPECT_EQ(format(local, "ssh", false, (fixture.root() / "missing").string()), failed_code);
  // The section header is never closed, so git cannot parse the repository's configuration.
  append_local("[gpg\n");
  EXPECT_EQ(format(local), failed_code) << "git refuses the file";

  fs::remove(repo / ".git" / "config");
  // Running init on an existing repository writes the deleted config file anew, without the broken
  // header.
  fixture.git(repo, {"init", "--quiet"});
  fixture.git(repo, {"config", "gpg.format", "ssh"});
  const std::string command = "get_identity_signing_context";
  // Array elements are path, scope, format and a flag that may be left out. A null or absent
  // format falls back to the configured ssh, a given one wins over it, and a true flag gives
  // openpgp even though x509 was passed. Scope names are accepted in lower case or capitalised.
  const std::pair<json, std::string> requests[] = {
      {json::array({repo.string(), "local", nullptr}), "ssh"},
      {json::array({repo.string(), "Local", "x509", false}), "x509"},
      {json::array({repo.string(), "Local", "x509", true}), "openpgp"},
      {json{{"repoPath", repo.string()}, {"scope", "local"}}, "ssh"},
      {json{{"repoPath", repo.string()}, {"scope", "Global"}, {"signingFormat", "x509"}}, "x509"},
  };
  for (const auto& [request, expected] : requests) {
    const auto answer = harness.call(command, {{"request", request}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"format":")" + expected + R"("})") << request.dump();
  }
  const auto short_array = harness.call(command, {{"request", {repo.string(), "local"}}});
  EXPECT_EQ(short_array.json,
            test::json_quoted("invalid args `request` for command `get_identity_signing_context`: invalid length 2, "
                              "expected struct IdentitySigningContextRequest with 4 elements"));
  // Five elements are one too many, so the accepted array lengths are three and four.
  EXPECT_FALSE(harness.call(command, {{"request", {repo.string(), "local", nullptr, false, 1}}}).ok);
  const auto twice = harness.call_text(command, R"({"request":{"repoPath":"a","scope":"local","scope":"global"}})");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.json.find("duplicate field `scope`"), std::string::npos) << twice.json;
  // An empty path decodes well and fails only in the command itself, so the answer is the bare
  // code and not an "invalid args" message.
  const auto failed = harness.call(command, {{"request", {{"repoPath", ""}, {"scope", "local"}}}});
  EXPECT_EQ(failed.json, test::json_quoted(signing_context_failed_code));
}

class SignatureVerificationCommand : public test::SignedCommitsTest {
 protected:
  SignatureVerificationCommand() { register_signing_commands(harness.registry); }

  test::CommandHarness harness{fixture};
};

// A gpg that notes every run's arguments before it does the real work.
fs::path logging_gpg(const fs::path& folder, const fs::path& log) {
  // Appending keeps the arguments of all runs, so the test can also show that a call was never
  // made. "$@" passes each argument on unchanged, and exec hands gpg's exit status and output
  // straight to the caller.
  return test::write_script(folder, "logging-gpg", "echo \"$*\" >> '" + log.string() + "'\nexec gpg \"$@\"");
}

// The Log's rows and their badges check signatures with the user's programs or git's own: those
// the repository's configuration names never run.
TEST_F(SignatureVerificationCommand, FetchesAMissingOpenPgpKeyFromTheKeyServerOnlyWhenAllowed) {
  const fs::path gpg_log = fixture.root() / "gpg-calls.log";
  fixture.git(repo, {"config", "--global", "gpg.program", logging_gpg(fixture.root() / "bin", gpg_log).string()});
  std::string armoured;
  std::string signed_commit;
  std::string fingerprint;
  {
    // The key lives only in this block, so signing, exporting and the first verification have to
    // happen here; the strings declared outside carry the results on.
    const test::TemporaryGpgKey key(fixture.root() / "signer-gnupg", "Ada Tester <ada@example.com>");
    fingerprint = key.fingerprint();
    signed_commit = commit_signed_with({"-c", "user.signingkey=" + fingerprint}, "a.txt");
    armoured = test::run_tool({"gpg", "--armor", "--export", fingerprint}).stdout_text();
    const auto verified = verify({signed_commit});
    ASSERT_TRUE(verified) << verified.error();
    ASSERT_EQ(verified->size(), 1U);
    EXPECT_EQ((*verified)[0].status, SignatureStatus::verified);
    EXPECT_EQ((*verified)[0].signer, "Ada Tester <ada@example.com>");
    EXPECT_EQ((*verified)[0].fingerprint, fingerprint);
  }

  // A keyring without the key; its key server is the loopback one.
  const fs::path empty_home = fixture.root() / "empty-gnupg";
  fs::create_directories(empty_home);
  // gpg warns about a home folder that others can access, so it is limited to its owner.
  fs::permissions(empty_home, fs::perms::owner_all);
  const test::ScopedVariable gnupg_home("GNUPGHOME", empty_home.string());
  const test::LoopbackHkpServer key_server(armoured);
  // The server must already be running, because its port goes into this file. The unnamed stream
  // closes at the end of the statement, so the line is on disk before gpg starts.
  std::ofstream(empty_home / "dirmngr.conf") << "keyserver hkp://127.0.0.1:" << key_server.port() << "\n";

  // A fingerprint of 40 digits cut at 24 leaves its last 16, the long key id. Without the key,
  // that id is all the verification can report; after the fetch it reports the full fingerprint.
  const std::string key_id = fingerprint.substr(24);
  const auto unknown = verify({signed_commit});
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ((*unknown)[0].status, SignatureStatus::unknown_key);
  EXPECT_EQ((*unknown)[0].fingerprint, key_id);
  EXPECT_EQ(test::read_file_text(gpg_log).find("--recv-keys"), std::string::npos);
  // The command takes the setting, off by default.
  const auto answered = harness.call("verify_commits", {{"repoPath", repo.string()}, {"hashes", {signed_commit}}});
  ASSERT_TRUE(answered.ok) << answered.json;
  EXPECT_EQ(answered.json, support::write_json(*unknown));
  // Covers both runs so far, the direct one and the one by name: neither asked the key server.
  EXPECT_TRUE(key_server.searches().empty());

  const auto fetched = verify({signed_commit}, true);
  // Stops the background daemons gpg started for this temporary home. It comes before the
  // assertions because a failed ASSERT returns at once and would leave them running.
  support::run_process({.argv = {"gpgconf", "--kill", "all"}});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_NE(test::read_file_text(gpg_log).find("--batch --recv-keys -- " + key_id), std::string::npos)
      << test::read_file_text(gpg_log);
  EXPECT_EQ(key_server.searches().size(), 1U);
  // Fetched, but nobody has vouched for it in this keyring.
  EXPECT_EQ((*fetched)[0].status, SignatureStatus::unknown_trust);
  EXPECT_EQ((*fetched)[0].fingerprint, fingerprint);
}

}  // namespace
}  // namespace pelmor::commands
