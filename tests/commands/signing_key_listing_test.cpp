/*
 * Runs the listing of gpg secret keys against shell scripts that stand in for gpg, so a test
 * decides when gpg starts, answers, hangs or fails. The fixture writes such a script, makes it
 * git's gpg.program and starts listings on threads of their own; the script reports back through a
 * pid file and an arguments file. Listings started this way share one manager, which is how a
 * newer listing, a cancel or a closed window reaches one already running. Other tests call the
 * lower functions directly with a chosen program, stop token and time limit, and compare the
 * resulting error codes.
 */
#include "commands/signing_key_listing.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>

#include "command_harness.h"
#include "process_watch.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The doubled backslash leaves a literal \n in the text, which the script's printf turns into a
// line break. A real line break here would also work, but a percent sign would not, because the
// text is used as printf's format. The seventh field of the sec record, the expiry, is empty, and
// so the expected answer has a null expiresAt.
constexpr std::string_view listing =
    "sec:u:255:22:AAAA0000BBBB1111:1700000000:::u:::scSC:::::::23::0:\\n"
    "fpr:::::::::1111111111111111111111111111111111111111:\\n"
    "uid:u::::1700000000::HASH::Ada <ada@example.com>::::::::::0:\\n";

class SigningKeyListing : public ::testing::Test {
 protected:
  SigningKeyListing() { register_signing_key_listing_commands(harness.registry); }

  // A gpg stand-in made the global gpg.program: it notes its process id and arguments, then runs
  // `body`.
  void use_gpg(std::string_view body) {
    // The arguments are written before the pid, so a test that has seen the pid can rely on the
    // arguments being there. $$ is the shell's own pid; a body that uses exec keeps that pid for
    // the program it turns into.
    const fs::path program = test::write_script(fixture.root() / "bin", "fake-gpg",
                                                "echo \"$*\" > '" + arguments_file().string() + "'\necho $$ > '" +
                                                    pid_file().string() + "'\n" + std::string(body));
    fixture.git(repo, {"config", "--global", "gpg.program", program.string()});
  }
  fs::path pid_file() const { return fixture.root() / "gpg.pid"; }
  fs::path arguments_file() const { return fixture.root() / "gpg.args"; }

  std::future<std::expected<std::vector<git::GpgSigningKey>, std::string>> list_in(std::string window,
                                                                                   std::string request_id) {
    // The strings are captured by value because the thread outlives this call, while the manager
    // and repo are reached through the fixture. A future from std::async waits in its destructor,
    // so a test that leaves early still joins the listing before the fixture goes away.
    return std::async(std::launch::async, [this, window, request_id] {
      return list_gpg_signing_keys({window}, {.repo_path = repo.string(), .request_id = request_id}, {manager});
    });
  }
  // Waits for the stand-in of the listing just started, and forgets it for the next one.
  pid_t started_gpg() {
    const pid_t pid = test::pid_written_to(pid_file());
    // Without the removal, the next call would find the earlier pid at once and take the old
    // process for the new one.
    fs::remove(pid_file());
    return pid;
  }

  // The order of these members matters: the environment, the repository and the harness are built
  // from the fixture, so it comes first and is destroyed last.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
  git::GpgKeyListingManager manager;
};

using Listed = std::expected<std::vector<git::GpgSigningKey>, std::string>;
const Listed cancelled = std::unexpected(std::string(gpg_list_cancelled_code));

TEST_F(SigningKeyListing, AnswersTheKeysThroughTheCommandAndStartsTheConfiguredGpgWithItsArguments) {
  use_gpg("printf '" + std::string(listing) + "'");
  // The command looks its manager up in the managed state, so this test needs one there; the
  // fixture's own manager serves only the direct calls.
  harness.state.manage(std::make_shared<git::GpgKeyListingManager>());
  const auto listed =
      harness.call("list_gpg_signing_keys", {{"request", {{"repoPath", repo.string()}, {"requestId", "r1"}}}});
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, R"([{"fingerprint":"1111111111111111111111111111111111111111",)"
                         R"("userIds":["Ada <ada@example.com>"],"expiresAt":null,"hardwareBacked":false}])");
  EXPECT_EQ(test::read_file_text(arguments_file()),
            "--batch --no-tty --with-colons --with-fingerprint --with-subkey-fingerprint --list-secret-keys\n");
  // Cancelling a listing that has already answered is not an error.
  EXPECT_TRUE(harness.call("cancel_gpg_signing_keys", {{"requestId", "r1"}}).ok);

  const std::string request = "invalid args `request` for command `list_gpg_signing_keys`: ";
  // Sent as raw text because a json object cannot hold the same key twice.
  const auto twice =
      harness.call_text("list_gpg_signing_keys", R"({"request":{"repoPath":"a","repoPath":"b","requestId":"r"}})");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.json.find("duplicate field `repoPath`"), std::string::npos) << twice.json;
  // A request may also come as an array of its fields in order, and then it needs exactly two
  // elements: one is too few here, and three below are too many.
  const auto one = harness.call("list_gpg_signing_keys", {{"request", {"a"}}});
  EXPECT_FALSE(one.ok);
  EXPECT_NE(one.json.find(request), std::string::npos) << one.json;
  EXPECT_NE(one.json.find("struct GpgSigningKeysRequest with 2 elements"), std::string::npos) << one.json;
  const auto three = harness.call("list_gpg_signing_keys", {{"request", {"a", "b", "c"}}});
  EXPECT_FALSE(three.ok);
  EXPECT_NE(three.json.find(request), std::string::npos) << three.json;
}

TEST_F(SigningKeyListing, ANewerListingOfTheWindowCancelsTheOlderAndOnlyItsOwnIdCancelsIt) {
  // Each stand-in answers once the test releases it: a listing still running then gives its keys.
  const fs::path release = fixture.root() / "release";
  use_gpg("until [ -e '" + release.string() + "' ]; do sleep 0.01; done\nprintf '" + std::string(listing) + "'");
  auto first = list_in("settings", "list-1");
  // Waiting for the first gpg before starting the second fixes which listing is the older; two
  // threads started together could register in either order.
  const pid_t first_gpg = started_gpg();
  auto second = list_in("settings", "list-2");
  const pid_t second_gpg = started_gpg();
  ASSERT_TRUE(first_gpg && second_gpg);
  // The release file does not exist yet, so the first listing can only have ended by being
  // cancelled, not by its gpg answering.
  EXPECT_EQ(first.get(), cancelled);
  EXPECT_FALSE(test::process_running(first_gpg));

  // The first has finished; the second is still registered, and neither the first's id nor another
  // window's reaches it. A cancel stops a listing before it returns, so had one reached the second,
  // the released stand-in's keys would come too late.
  cancel_gpg_signing_keys({"settings"}, "list-1", {manager});
  cancel_gpg_signing_keys({"main"}, "list-2", {manager});
  fixture.write_file(fixture.root(), "release", "");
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

TEST_F(SigningKeyListing, ClosingTheWindowEndsGpgAtOnce) {
  // With exec the recorded pid is that of sleep itself, so the check at the end looks at the
  // process that would have lingered.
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

TEST_F(SigningKeyListing, EachFailureHasItsCode) {
  const fs::path started = fixture.root() / "started";
  const fs::path sleeper =
      test::write_script(fixture.root() / "bin", "sleeper", "echo $$ > '" + pid_file().string() + "'\nexec sleep 60");
  const fs::path failing = test::write_script(fixture.root() / "bin", "failing", "exit 2");
  const fs::path noting = test::write_script(fixture.root() / "bin", "noting", "touch '" + started.string() + "'");

  std::stop_source stopped;
  stopped.request_stop();
  // The script would create the file "started" if it ran, so the absence of that file shows that
  // the token is looked at before any process is launched.
  EXPECT_EQ(run_listing(noting.string(), stopped.get_token(), 15s), cancelled);
  EXPECT_FALSE(fs::exists(started)) << "a listing cancelled before it began starts no gpg";

  // The limit of 300 ms is far below the script's 60 seconds, so only the timeout can end this
  // run.
  EXPECT_EQ(run_listing(sleeper.string(), {}, 300ms), std::unexpected(std::string(gpg_list_timeout_code)));
  const pid_t pid = test::pid_written_to(pid_file());
  EXPECT_FALSE(test::process_running(pid)) << "the timed-out gpg is reaped";

  EXPECT_EQ(run_listing(failing.string(), {}, 15s), std::unexpected(std::string(gpg_list_failed_code)));
  const Listed unavailable = std::unexpected(std::string(gpg_unavailable_code));
  // A missing program is tried both as a full path and as a bare name, which has to be searched
  // for; both must give the unavailable code and not the failed one.
  EXPECT_EQ(run_listing((fixture.root() / "no-such-gpg").string(), {}, 15s), unavailable);
  EXPECT_EQ(run_listing("pelmor-no-such-gpg", {}, 15s), unavailable);
  EXPECT_EQ(run_listing(noting.string(), {}, 15s), Listed{}) << "empty output lists nothing";
}

// A listing that ends by an exception answers the failed code and leaves no entry behind: a later
// listing of the window has nothing older to stop.
TEST_F(SigningKeyListing, AListingEndingByAnExceptionFailsAndForgetsItsEntry) {
  std::stop_token first;
  const Listed failed =
      run_registered_listing(*manager.listings, "settings", "list-1", [&](std::stop_token cancel) -> Listed {
        // The token is copied out so that it can still be asked after the listing has ended.
        first = cancel;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  EXPECT_EQ(failed, std::unexpected(std::string(gpg_list_failed_code)));
  // Beginning a listing stops the older one registered for the same window, so a leftover entry
  // for list-1 would show up as a stop request on the copied token.
  manager.listings->begin("settings", "list-2");
  EXPECT_FALSE(first.stop_requested()) << "the failed listing is no longer registered";
}

}  // namespace
}  // namespace pelmor::commands
