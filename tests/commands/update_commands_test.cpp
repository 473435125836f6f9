/*
 * Runs the update commands against loopback servers: storing the feed address, checking for a
 * newer version, and downloading, verifying and installing its package. The base fixture registers
 * the settings and update commands and makes the updater trust the test certificate authority. The
 * derived one adds a signing key and an installer that records packages instead of installing
 * them. These overrides live outside the fixtures, so the destructors have to undo them. A feed's
 * address is stored through set_update_endpoint before a command asks for it, and results are
 * judged by the reply, the channel's records and the requests the server received.
 */
#include "commands/update_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "command_harness.h"
#include "commands/settings_commands.h"
#include "git/service/git_service.h"
#include "loopback_https_server.h"
#include "minisign_fixture.h"
#include "settings/settings.h"
#include "support/app_identity.h"
#include "support/process_runner.h"
#include "update/package_installer.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;
using test::LoopbackServer;

class UpdateCommands : public ::testing::Test {
 protected:
  UpdateCommands() {
    register_settings_commands(harness.registry);
    register_update_commands(harness.registry);
    trust_update_certificate_authority_for_tests(test::test_certificate_authority());
  }
  // Clears the override, which would otherwise carry over into later tests of the same process.
  ~UpdateCommands() override { trust_update_certificate_authority_for_tests({}); }

  // Goes through get_settings, so it shows the value held by the running settings; the file is
  // compared separately where that matters.
  json stored_endpoint() { return json::parse(harness.call("get_settings", json::object()).json).at("updateEndpoint"); }
  fs::path config_file() const { return fixture.root() / "config" / "config.toml"; }

  // A feed that offers `version` with its package on the same server, which answers `probe_status`.
  void serve_feed(std::string_view version, int probe_status = 206) {
    // The date is one minute after the Unix epoch, so a check reports it as 60. The signature is a
    // dummy, which is enough for tests that only check for an update, since nothing is verified
    // before a download.
    const std::string body =
        json{{"version", version},
             {"pub_date", "1970-01-01T00:01:00Z"},
             {"platforms", {{"linux-x86_64", {{"url", feed.url("/package.tar.gz")}, {"signature", "sig"}}}}}}
            .dump();
    feed.server().Get("/latest.json", [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
    // The default 206 is the HTTP status for partial content, the fitting answer to the updater's
    // range request. Another status, such as 404, makes the package count as unreachable.
    feed.server().Get("/package.tar.gz", [probe_status](const httplib::Request&, httplib::Response& response) {
      response.status = probe_status;
    });
  }
  // Stores the address through the command itself, so it passes the same validation as one typed
  // by a user. Being fatal, a failed assertion ends this helper but not the calling test.
  void use_feed(const std::string& url) {
    ASSERT_TRUE(harness.call("set_update_endpoint", {{"updateEndpoint", url}}).ok);
  }
  std::size_t package_requests() const {
    std::size_t count = 0;
    for (const auto& request : feed.requests()) count += request.target == "/package.tar.gz" ? 1 : 0;
    return count;
  }

  test::GitFixture fixture;
  // Takes the fixture, so it must be declared after it.
  test::CommandHarness harness{fixture};
  LoopbackServer feed;
};

TEST_F(UpdateCommands, SetUpdateEndpointStoresTheUrlAsTheStandardWritesIt) {
  // The first case loses its blanks, has scheme and host lower-cased, drops 443 as the default
  // port of https and gains the path "/". In the second, braces are percent-encoded in the path
  // but kept in the query. In the third, port 9 is not the default of http and stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  HTTPS://Example.COM:443 ", "https://example.com/"},
      {"https://h/{{target}}/feed.json?v={{current_version}}",
       "https://h/%7B%7Btarget%7D%7D/feed.json?v={{current_version}}"},
      {"http://127.0.0.1:9/latest.json", "http://127.0.0.1:9/latest.json"},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    const auto answer = harness.call("set_update_endpoint", {{"updateEndpoint", typed}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(json::parse(answer.json).at("updateEndpoint"), stored);
    EXPECT_EQ(stored_endpoint(), stored);
    // The reply and get_settings could agree while nothing was saved, so the file's text is
    // searched as well.
    EXPECT_NE(test::read_file_text(config_file()).find("updateEndpoint = \"" + stored + "\""), std::string::npos);
  }
}

TEST_F(UpdateCommands, ARefusedEndpointStoresNothing) {
  // A valid address goes in first, so that a refusal can be seen to leave both the running
  // settings and the file as they were.
  use_feed("https://mirror.example/latest.json");
  const std::string file_before = test::read_file_text(config_file());
  const std::string empty =
      "Update feed URL cannot be empty. The default is " + std::string(settings::default_update_endpoint) + ".";
  // Blanks alone get the same message as no text. The port 99999 is refused because ports end at
  // 65535, and the last two are well-formed addresses turned down for their scheme.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", empty},
      {"   ", empty},
      {"example.com/x", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://h:99999/", "invalid port number"},
      {"ftp://h/", "Update feed URL must use http or https, got ftp."},
      {"file:///x", "Update feed URL must use http or https, got file."},
  };
  for (const auto& [typed, failure] : cases) {
    SCOPED_TRACE(typed);
    const auto answer = harness.call("set_update_endpoint", {{"updateEndpoint", typed}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted(failure));
  }
  EXPECT_EQ(stored_endpoint(), "https://mirror.example/latest.json");
  EXPECT_EQ(test::read_file_text(config_file()), file_before);
}

TEST_F(UpdateCommands, AFileWithoutTheKeyShowsTheDefaultFeed) {
  const fs::path path = fixture.root() / "other" / "config.toml";
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "themeMode = \"Dark\"\n";
  // Points the live settings at a file that sets only themeMode, so the endpoint can come from
  // nowhere but the default.
  harness.app_state->settings()->initialise_config(path);
  EXPECT_EQ(stored_endpoint(), settings::default_update_endpoint);
}

TEST_F(UpdateCommands, CheckForAppUpdateOffersANewerVersionWhosePackageAnswers) {
  serve_feed("99.0.0");
  use_feed(feed.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  ASSERT_TRUE(answer.ok) << answer.json;
  // Compared as text, so the order of the keys counts too. The feed supplies nothing for body,
  // which is therefore null rather than left out.
  EXPECT_EQ(answer.json, R"({"currentVersion":")" + std::string(support::app_identity.version) +
                             R"(","version":"99.0.0","date":60,"body":null})");
  // The one request is the probe: a check asks whether the package can be reached.
  EXPECT_EQ(package_requests(), 1u);
}

TEST_F(UpdateCommands, CheckForAppUpdateAnswersNullWithoutProbingWhenNothingIsNewer) {
  // The feed offers exactly the running version, the boundary case: equal is not newer. That is a
  // successful answer of null, not an error, and the package is left alone.
  serve_feed(support::app_identity.version);
  use_feed(feed.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdateCommands, CheckForAppUpdateDoesNotOfferAnUnreachablePackage) {
  serve_feed("99.0.0", 404);
  use_feed(feed.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  EXPECT_FALSE(answer.ok);
  // An unreachable package is reported as an error, so the caller can tell it from null, which
  // means there is no update.
  EXPECT_EQ(answer.json, json_quoted("download URL responded with status 404 Not Found"));
}

TEST_F(UpdateCommands, AnHttpFeedIsStoredButNeverAsked) {
  LoopbackServer plain(LoopbackServer::Security::plain);
  plain.server().Get("/latest.json", [](const httplib::Request&, httplib::Response& response) {
    // This feed names its url and signature at the top level instead of under platforms. The offer
    // is complete and newer, so only the plain scheme can be what stops the check.
    response.set_content(R"({"version":"99.0.0","url":"https://h/p","signature":"s"})", "application/json");
  });
  use_feed(plain.url("/latest.json"));
  EXPECT_EQ(stored_endpoint(), plain.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json_quoted("The configured updater endpoint must use a secure protocol like `https`."));
  // The refusal comes before any connection: neither storing the address nor checking it reached
  // the server.
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(UpdateCommands, TheChannelFollowsTheEnvironment) {
  // The marker file makes the program system-managed whatever the environment says, so the first
  // expectation could not hold on such a machine.
  if (fs::exists(update::system_managed_marker)) GTEST_SKIP() << "this machine marks the program as system-managed";
  using Answers = std::pair<std::string, std::string>;
  // Asks for the channel and the enabled flag together, as the two have to agree. The harness is
  // not rebuilt between the questions, so a changed variable must show in the next answer.
  const auto ask = [&] {
    return Answers{harness.call("get_app_update_channel", json::object()).json,
                   harness.call("is_updater_enabled", json::object()).json};
  };
  ::unsetenv("PELMOR_NO_UPDATER");
  ::unsetenv("FLATPAK_ID");
  // Both variables are removed first because the environment running the tests may have set them.
  EXPECT_EQ(ask(), Answers("\"SelfManaged\"", "true"));
  ::setenv("PELMOR_NO_UPDATER", "", 1);
  EXPECT_EQ(ask(), Answers("\"SystemManaged\"", "false"));
  ::unsetenv("PELMOR_NO_UPDATER");
  ::setenv("FLATPAK_ID", "com.dovek.pelmor", 1);
  // The other variable was removed before this one was set, so FLATPAK_ID alone turns the updater
  // off here.
  EXPECT_EQ(ask(), Answers("\"SystemManaged\"", "false"));
  ::unsetenv("FLATPAK_ID");
}

TEST_F(UpdateCommands, TheStoreCommandsFailEveryTime) {
  // The second round shows that the first failure leaves nothing behind that changes the answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const char* command : {"open_microsoft_store_update_page", "check_microsoft_store_update"}) {
      const auto answer = harness.call(command, json::object());
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.json, json_quoted("Microsoft Store updates are only available on Windows.")) << command;
    }
  }
}

TEST_F(UpdateCommands, TheBuildTellsItsVersionAndCommit) {
  EXPECT_EQ(harness.call("get_build_version", json::object()).json, json_quoted(support::app_identity.version));
  // Asked twice, since the answer must stay the same within one run.
  const std::string hash = json::parse(harness.call("get_commit_hash", json::object()).json);
  EXPECT_EQ(json::parse(harness.call("get_commit_hash", json::object()).json), hash);
  EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{7}"))) << hash;
  const auto head =
      support::run_process({.argv = {"git", "rev-parse", "--short=7", "HEAD"}, .working_directory = PELMOR_SOURCE_DIR});
  const bool checkout = head && head->succeeded();
  // Git may print more than seven digits when seven would be ambiguous, hence the cut. Where git
  // fails or the source is no checkout, seven zeros are expected, which also satisfy the pattern
  // above.
  EXPECT_EQ(hash, checkout ? head->stdout_text().substr(0, 7) : "0000000");
}

// The installer stand-in: keeps each package it is given and, while held, waits before it answers.
class RecordingInstaller final : public update::PackageInstaller {
 public:
  std::expected<void, std::string> install(std::string_view package) override {
    std::unique_lock lock(mutex_);
    // The package is recorded before the wait, so a test can see that the installer was entered
    // while it is still held. The view is copied because the string must outlast the call.
    packages_.emplace_back(package);
    entered_.notify_all();
    // Waiting gives up the mutex, which lets packages() and release() run in the meantime. When
    // not held, this returns at once.
    released_.wait(lock, [this] { return !held_; });
    return {};
  }
  // Returns a copy made under the lock, since an installation may be adding to the list on another
  // thread.
  std::vector<std::string> packages() {
    std::lock_guard lock(mutex_);
    return packages_;
  }
  // Has to be called before the installation it is meant to stop; one that is already past its
  // wait is not affected.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // The condition is that some package has been recorded, so this marks only the first
  // installation: after that it returns at once.
  void wait_until_installing() {
    std::unique_lock lock(mutex_);
    entered_.wait(lock, [this] { return !packages_.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
  }

 private:
  // Guards held_ and packages_; both conditions are waited on with it.
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::string> packages_;
};

class UpdateInstallation : public UpdateCommands {
 protected:
  UpdateInstallation() {
    use_updater_public_key_for_tests(keys.public_key_base64());
    use_package_installer_for_tests(installer);
    // This only stores the address and sends no request, so each test can still add its handlers
    // to the server afterwards.
    use_feed(feed.url("/latest.json"));
  }
  ~UpdateInstallation() override {
    use_updater_public_key_for_tests(std::nullopt);
    // With no override, the build's own installer is used again.
    use_package_installer_for_tests(nullptr);
  }

  // A feed that offers `version`, its package on the same server signed with `signature` (by
  // default the test key's signature of the package).
  void serve_release(const std::string& version, std::optional<std::string> signature = std::nullopt) {
    // The argument of value_or is worked out in any case, so the package is signed even when a
    // signature is passed in.
    const std::string signed_text = signature.value_or(test::encode_base64(keys.sign(package)));
    const std::string body =
        json{{"version", version},
             {"platforms", {{"linux-x86_64", {{"url", feed.url("/package.AppImage")}, {"signature", signed_text}}}}}}
            .dump();
    feed.server().Get("/latest.json", [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
    // The server answers the probe's range with its one byte, and a whole request with the package.
    feed.server().Get("/package.AppImage", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(package, "application/octet-stream");
    });
  }
  // The requests for the whole package, not the probe's.
  std::vector<test::ReceivedRequest> downloads() const {
    std::vector<test::ReceivedRequest> found;
    for (const auto& request : feed.requests()) {
      // The probe and the download ask for the same target, and only the Range header tells them
      // apart.
      if (request.target == "/package.AppImage" && !request.headers.contains("Range")) found.push_back(request);
    }
    return found;
  }
  test::Answer install(const json& payload = json::object()) {
    // The payload is copied so the channel can be added to it. Its id, 7, is the one tests pass to
    // harness.frames to read the records.
    json arguments = payload;
    arguments["onEvent"] = "__CHANNEL__:7";
    return harness.call("download_and_install_app_update", arguments);
  }
  // The channel's records, each Progress's length summed into one "Progress <total>".
  std::vector<std::string> event_outline(const std::vector<std::string>& frames) const {
    std::vector<std::string> outline;
    std::size_t total = 0;
    for (const auto& frame : frames) {
      const auto value = json::parse(frame);
      if (value.at("event") != "Progress") {
        outline.push_back(frame);
        continue;
      }
      total += value.at("data").at("chunkLength").get<std::size_t>();
      // A new entry opens only after a record of another kind; further Progress records overwrite
      // the last entry with the higher total.
      if (outline.empty() || !outline.back().starts_with("Progress")) outline.emplace_back();
      outline.back() = "Progress " + std::to_string(total);
    }
    return outline;
  }

  test::MinisignKeys keys;
  std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
  // 300 * 1024 + 20 = 307220 bytes. The ending differs from the rest, so a package cut short
  // cannot pass for the whole.
  const std::string package = std::string(300 * 1024, 'a') + "the end of the image";
};

TEST_F(UpdateInstallation, InstallsTheOfferedVersionWithItsEventsWhenNoVersionIsExpected) {
  serve_release("99.0.0");
  for (const json& payload :
       {json::object(), json{{"expectedVersion", nullptr}}, json{{"expectedVersion", "99.0.0"}}}) {
    SCOPED_TRACE(payload.dump());
    // The installer keeps its packages across the loop, so each round is measured against the
    // count before it.
    const std::size_t before = installer->packages().size();
    const auto answer = install(payload);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    ASSERT_EQ(installer->packages().size(), before + 1);
    EXPECT_EQ(installer->packages().back(), package);
  }
  const auto frames = harness.frames(7);
  const std::string started = R"({"event":"Started","data":{"contentLength":)" + std::to_string(package.size()) + "}}";
  // The three calls share the channel's id, so the Progress totals run on from call to call.
  const auto outline = event_outline(frames);
  // Three calls with three entries each: Started, the merged Progress and Finished. The totals are
  // 307220, 614440 and 921660.
  ASSERT_EQ(outline.size(), 9u);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(json::parse(outline[call * 3]), json::parse(started));  // the harness keeps no key order
    EXPECT_EQ(outline[call * 3 + 1], "Progress " + std::to_string(package.size() * (call + 1)));
    EXPECT_EQ(outline[call * 3 + 2], R"({"event":"Finished"})");
  }
  const auto requests = downloads();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/octet-stream");
}

TEST_F(UpdateInstallation, RefusesBeforeAnyEventWhenTheOfferIsNotTheExpectedOne) {
  serve_release("99.0.0");
  // The versions are compared as exact text: a leading v or a trailing blank is enough for a
  // refusal, and the message repeats the expected text unchanged.
  for (const std::string expected : {"v99.0.0", "99.0.0 ", "", "98.0.0"}) {
    const auto answer = install({{"expectedVersion", expected}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted("Update version changed from " + expected + " to 99.0.0. Please check again."));
  }
  EXPECT_TRUE(harness.frames(7).empty());
  EXPECT_EQ(package_requests(), 0u);
  EXPECT_TRUE(installer->packages().empty());
}

TEST_F(UpdateInstallation, NoOfferAndAnUnreachablePackageFailWithTheirTexts) {
  serve_feed(support::app_identity.version);
  EXPECT_EQ(install().json, json_quoted("No update is currently available."));
  // A server of its own, because httplib uses the first handler that matches and the other server
  // already has one for /latest.json. Nothing is registered for /gone, which gives the 404.
  LoopbackServer other;
  other.server().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(json{{"version", "99.0.0"}, {"url", other.url("/gone")}, {"signature", "s"}}.dump(),
                         "application/json");
  });
  use_feed(other.url("/latest.json"));
  EXPECT_EQ(install().json, json_quoted("download URL responded with status 404 Not Found"));
  EXPECT_TRUE(harness.frames(7).empty());
  EXPECT_TRUE(installer->packages().empty());
}

TEST_F(UpdateInstallation, APackageThatDoesNotVerifyIsNeverInstalled) {
  const test::MinisignKeys other_keys;
  struct Case {
    std::string name;
    std::string signature;
    std::string failure;
  };
  // The first fails on the key, the second on the content. In the third, key and content are
  // right, but the signed comment, set with -t, names another version than the feed. Only the
  // start of each message is compared, as the key named in the first differs with the generated
  // keys.
  const std::vector<Case> cases = {
      {"another key", test::encode_base64(other_keys.sign(package)), "The signature was made with key "},
      {"another package", test::encode_base64(keys.sign(package + "x")), "The signature does not match the file."},
      {"signed for another version", test::encode_base64(keys.sign(package, {"-t", "version:1.0.0"})),
       "The update package was signed for version 1.0.0, but the feed offers 99.0.1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, so its handler for /latest.json is the only one.
    LoopbackServer server;
    const std::string signature = c.signature;
    server.server().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(json{{"version", "99.0.1"}, {"url", server.url("/p")}, {"signature", signature}}.dump(),
                           "application/json");
    });
    server.server().Get("/p", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(package, "application/octet-stream");
    });
    use_feed(server.url("/latest.json"));
    const auto answer = install();
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(json::parse(answer.json).get<std::string>().starts_with(c.failure)) << answer.json;
    // The body was read to its end before the check.
    EXPECT_EQ(answer.frames_before.back(), R"({"event":"Finished"})");
  }
  EXPECT_TRUE(installer->packages().empty());
}

TEST_F(UpdateInstallation, ASecondCallWhileOneInstallsIsRefusedAtOnce) {
  serve_release("99.0.0");
  installer->hold();
  // Unlike call, start hands back a future, which leaves this thread free to make the second call.
  auto first = harness.start("download_and_install_app_update", {{"onEvent", "__CHANNEL__:7"}});
  // From here the first call is certain to be inside the installer, with its download done, so the
  // two calls do overlap.
  installer->wait_until_installing();
  // Uses another channel id, so a record sent by the refused call could not be mistaken for one of
  // the first call's.
  const auto second = harness.call("download_and_install_app_update", {{"onEvent", "__CHANNEL__:8"}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.json, json_quoted("An update is already being installed."));
  EXPECT_TRUE(harness.frames(8).empty());
  EXPECT_EQ(downloads().size(), 1u);
  installer->release();
  // The installer must be released before this wait. The limit makes a stuck installation fail the
  // test instead of hanging it.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(first.get().ok);
  // The slot is free again after a success and after a failure alike.
  EXPECT_FALSE(install({{"expectedVersion", "1.0.0"}}).ok);
  EXPECT_TRUE(install().ok);
  // One package from the released first call and one from the last; the refused call and the one
  // expecting 1.0.0 added none.
  EXPECT_EQ(installer->packages().size(), 2u);
}

TEST_F(UpdateInstallation, APageThatGoesAwayDoesNotStopTheInstallation) {
  serve_release("99.0.0");
  harness.close_channels_after_first_record();
  const auto answer = install();
  ASSERT_TRUE(answer.ok) << answer.json;
  // Only the record sent before the channel closed is kept. The reply does not travel over the
  // channel, so the result still arrives.
  EXPECT_EQ(harness.frames(7).size(), 1u);
  EXPECT_EQ(installer->packages(), std::vector<std::string>{package});
}

TEST_F(UpdateInstallation, ABuildWithoutAKeyOrAKnownPackageFormatVerifiesOrInstallsNothing) {
  serve_release("99.0.0");
  use_updater_public_key_for_tests("");
  EXPECT_EQ(install().json, json_quoted("This build has no updater public key, so no update can be verified."));
  EXPECT_TRUE(installer->packages().empty());

  // The test build's package format is "unknown": its own installer refuses, after the check.
  use_updater_public_key_for_tests(keys.public_key_base64());
  use_package_installer_for_tests(nullptr);
  const auto answer = install();
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.json.find("this build was not made as an AppImage, deb or rpm package"), std::string::npos)
      << answer.json;
  // The refusal comes from the installer, so the download had already been reported as finished.
  EXPECT_EQ(answer.frames_before.back(), R"({"event":"Finished"})");
}

TEST_F(UpdateCommands, SetAutoInstallUpdatesOnlyStoresTheFlag) {
  const auto answer = harness.call("set_auto_install_updates", {{"autoInstallUpdates", true}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json).at("autoInstallUpdates"), true);
  EXPECT_EQ(json::parse(harness.call("get_settings", json::object()).json).at("autoInstallUpdates"), true);
  // The line of explanation above the key belongs to the file's format and is checked with it.
  EXPECT_NE(test::read_file_text(config_file())
                .find("# Whether to automatically install updates when available.\nautoInstallUpdates = true\n"),
            std::string::npos)
      << test::read_file_text(config_file());
  // Turning the flag on starts no check by itself: the server was not asked for anything.
  EXPECT_TRUE(feed.requests().empty());
  const auto refused = harness.call("set_auto_install_updates", {{"autoInstallUpdates", "yes"}});
  EXPECT_FALSE(refused.ok);
}

}  // namespace
}  // namespace pelmor::commands
