#include "commands/update_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "command_harness.h"
#include "commands/settings_commands.h"
#include "context/app_identity.h"
#include "loopback_https_server.h"
#include "support/process_runner.h"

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
  ~UpdateCommands() override { trust_update_certificate_authority_for_tests({}); }

  json stored_endpoint() { return json::parse(harness.call("get_settings", json::object()).json).at("updateEndpoint"); }
  fs::path config_file() const { return fixture.root() / "config" / "config.toml"; }

  // A feed that offers `version` with its package on the same server, which answers `probe_status`.
  void serve_feed(std::string_view version, int probe_status = 206) {
    const std::string body =
        json{{"version", version},
             {"pub_date", "1970-01-01T00:01:00Z"},
             {"platforms", {{"linux-x86_64", {{"url", feed.url("/package.tar.gz")}, {"signature", "sig"}}}}}}
            .dump();
    feed.server().Get("/latest.json", [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
    feed.server().Get("/package.tar.gz", [probe_status](const httplib::Request&, httplib::Response& response) {
      response.status = probe_status;
    });
  }
  void use_feed(const std::string& url) {
    ASSERT_TRUE(harness.call("set_update_endpoint", {{"updateEndpoint", url}}).ok);
  }
  std::size_t package_requests() const {
    std::size_t count = 0;
    for (const auto& request : feed.requests()) count += request.target == "/package.tar.gz" ? 1 : 0;
    return count;
  }

  test::GitFixture fixture;
  test::CommandHarness harness{fixture};
  LoopbackServer feed;
};

TEST_F(UpdateCommands, SetUpdateEndpointStoresTheUrlAsTheStandardWritesIt) {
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
    EXPECT_NE(test::read_file_text(config_file()).find("updateEndpoint = \"" + stored + "\""), std::string::npos);
  }
}

TEST_F(UpdateCommands, ARefusedEndpointStoresNothing) {
  use_feed("https://mirror.example/latest.json");
  const std::string file_before = test::read_file_text(config_file());
  const std::string empty =
      "Update feed URL cannot be empty. The default is " + std::string(git::default_update_endpoint) + ".";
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
  harness.app_state->git->initialise_config(path);
  EXPECT_EQ(stored_endpoint(), git::default_update_endpoint);
}

TEST_F(UpdateCommands, CheckForAppUpdateOffersANewerVersionWhosePackageAnswers) {
  serve_feed("99.0.0");
  use_feed(feed.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"({"currentVersion":")" + std::string(context::app_identity.version) +
                             R"(","version":"99.0.0","date":60,"body":null})");
  EXPECT_EQ(package_requests(), 1u);
}

TEST_F(UpdateCommands, CheckForAppUpdateAnswersNullWithoutProbingWhenNothingIsNewer) {
  serve_feed(context::app_identity.version);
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
  EXPECT_EQ(answer.json, json_quoted("download URL responded with status 404 Not Found"));
}

TEST_F(UpdateCommands, AnHttpFeedIsStoredButNeverAsked) {
  LoopbackServer plain(LoopbackServer::Security::plain);
  plain.server().Get("/latest.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"version":"99.0.0","url":"https://h/p","signature":"s"})", "application/json");
  });
  use_feed(plain.url("/latest.json"));
  EXPECT_EQ(stored_endpoint(), plain.url("/latest.json"));
  const auto answer = harness.call("check_for_app_update", json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json_quoted("The configured updater endpoint must use a secure protocol like `https`."));
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(UpdateCommands, TheChannelFollowsTheEnvironment) {
  if (fs::exists(update::system_managed_marker)) GTEST_SKIP() << "this machine marks the program as system-managed";
  using Answers = std::pair<std::string, std::string>;
  const auto ask = [&] {
    return Answers{harness.call("get_app_update_channel", json::object()).json,
                   harness.call("is_updater_enabled", json::object()).json};
  };
  ::unsetenv("PELMOR_NO_UPDATER");
  ::unsetenv("FLATPAK_ID");
  EXPECT_EQ(ask(), Answers("\"SelfManaged\"", "true"));
  ::setenv("PELMOR_NO_UPDATER", "", 1);
  EXPECT_EQ(ask(), Answers("\"SystemManaged\"", "false"));
  ::unsetenv("PELMOR_NO_UPDATER");
  ::setenv("FLATPAK_ID", "com.dovek.pelmor", 1);
  EXPECT_EQ(ask(), Answers("\"SystemManaged\"", "false"));
  ::unsetenv("FLATPAK_ID");
}

TEST_F(UpdateCommands, TheStoreCommandsFailEveryTime) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const char* command : {"open_microsoft_store_update_page", "check_microsoft_store_update"}) {
      const auto answer = harness.call(command, json::object());
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.json, json_quoted("Microsoft Store updates are only available on Windows.")) << command;
    }
  }
}

TEST_F(UpdateCommands, TheBuildTellsItsVersionAndCommit) {
  EXPECT_EQ(harness.call("get_build_version", json::object()).json, json_quoted(context::app_identity.version));
  const std::string hash = json::parse(harness.call("get_commit_hash", json::object()).json);
  EXPECT_EQ(json::parse(harness.call("get_commit_hash", json::object()).json), hash);
  EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{7}"))) << hash;
  const auto head =
      support::run_process({.argv = {"git", "rev-parse", "--short=7", "HEAD"}, .working_directory = PELMOR_SOURCE_DIR});
  const bool checkout = head && head->succeeded();
  EXPECT_EQ(hash, checkout ? head->stdout_text().substr(0, 7) : "0000000");
}

}  // namespace
}  // namespace pelmor::commands
