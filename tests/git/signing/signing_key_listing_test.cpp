#include "git/signing/signing_key_listing.h"

#include <gtest/gtest.h>

#include <system_error>

#include "cli_test_support.h"
#include "git/gpg_key_listing_manager.h"
#include "git_fixture.h"
#include "process_watch.h"

namespace pelmor::git::signing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// gpg stand-ins in the fixture's folder; each notes its process id where pid_file() says.
class SigningKeyListing : public ::testing::Test {
 protected:
  fs::path pid_file() const { return fixture.root() / "gpg.pid"; }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  git::GpgKeyListingManager manager;
};

using Listed = std::expected<std::vector<git::GpgSigningKey>, std::string>;
const Listed cancelled = std::unexpected(std::string(gpg_list_cancelled_code));

TEST_F(SigningKeyListing, EachFailureHasItsCode) {
  const fs::path started = fixture.root() / "started";
  const fs::path sleeper =
      test::write_script(fixture.root() / "bin", "sleeper", "echo $$ > '" + pid_file().string() + "'\nexec sleep 60");
  const fs::path failing = test::write_script(fixture.root() / "bin", "failing", "exit 2");
  const fs::path noting = test::write_script(fixture.root() / "bin", "noting", "touch '" + started.string() + "'");

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(run_listing(noting.string(), stopped.get_token(), 15s), cancelled);
  EXPECT_FALSE(fs::exists(started)) << "a listing cancelled before it began starts no gpg";

  EXPECT_EQ(run_listing(sleeper.string(), {}, 300ms), std::unexpected(std::string(gpg_list_timeout_code)));
  const pid_t pid = test::pid_written_to(pid_file());
  EXPECT_FALSE(test::process_running(pid)) << "the timed-out gpg is reaped";

  EXPECT_EQ(run_listing(failing.string(), {}, 15s), std::unexpected(std::string(gpg_list_failed_code)));
  const Listed unavailable = std::unexpected(std::string(gpg_unavailable_code));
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
        first = cancel;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  EXPECT_EQ(failed, std::unexpected(std::string(gpg_list_failed_code)));
  manager.listings->begin("settings", "list-2");
  EXPECT_FALSE(first.stop_requested()) << "the failed listing is no longer registered";
}

}  // namespace
}  // namespace pelmor::git::signing
