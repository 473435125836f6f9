/*
 * Runs the avatar commands through the command harness, with a loopback server standing in for the
 * avatar host. The fixture registers the avatar and settings commands together and puts an
 * AvatarService into the app state; a test that needs another mode or provider replaces that
 * service before it calls. The server's list of requests then shows whether a look-up was really
 * sent.
 */
#include "commands/avatar_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "avatar/avatar_service.h"
#include "avatar/libravatar_provider.h"
#include "command_harness.h"
#include "commands/settings_commands.h"
#include "git/service/git_service.h"
#include "loopback_https_server.h"
#include "settings/settings.h"
#include "support/crypto.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;
using test::LoopbackServer;

class AvatarCommands : public ::testing::Test {
 protected:
  AvatarCommands() {
    register_avatar_commands(harness.registry);
    register_settings_commands(harness.registry);
    libravatar.server().Get(R"(/avatar/([0-9a-f]+))",
                            [this](const httplib::Request& request, httplib::Response& response) {
                              if (request.matches[1] != known) {
                                response.status = 404;
                                return;
                              }
                              response.set_content("PNG", "image/png");
                            });
    // The members are built before this body runs, so endpoints() can already ask the server for
    // its URLs.
    harness.app_state->avatar = std::make_shared<avatar::AvatarService>(settings::AvatarProviderMode::libravatar, true,
                                                                        avatar::standard_avatar_sources(endpoints()));
  }

  avatar::AvatarEndpoints endpoints() const {
    // The three origins share one server and differ by path: /hub and /api have no handler here,
    // so only /avatar/ can give an image. The short timeout bounds the wait on a provider that
    // does not answer.
    return {.libravatar_origin = libravatar.url(""),
            .github_web_host = "github.test",
            .github_web_origin = libravatar.url("/hub"),
            .github_api_origin = libravatar.url("/api"),
            .timeout = std::chrono::milliseconds(500)};
  }

  test::GitFixture fixture;
  test::CommandHarness harness{fixture};
  LoopbackServer libravatar{LoopbackServer::Security::plain};
  const std::string known = support::md5_hex("ada@example.com");
};

TEST_F(AvatarCommands, AnAvatarIsAJsonStringAndNoAvatarIsNull) {
  const auto found = harness.call("fetch_avatar", {{"email", " ADA@example.com"}, {"repoPath", "/nowhere"}});
  ASSERT_TRUE(found.ok) << found.json;
  // The three bytes of "PNG" are 50 4E 47 in hex, which base64 writes as UE5H without padding.
  EXPECT_EQ(found.json, json_quoted("data:image/png;base64,UE5H"));

  const auto unknown = harness.call("fetch_avatar", {{"email", "nobody@example.com"}, {"repoPath", "/nowhere"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.json, "null");

  // An unreadable repository: a folder where its configuration should be.
  const auto repository = fixture.init_repository("broken");
  // The file has to go first, since a folder cannot be created over it.
  fs::remove(repository / ".git" / "config");
  fs::create_directory(repository / ".git" / "config");
  const auto broken =
      harness.call("fetch_avatar", {{"email", "nobody@example.com"}, {"repoPath", repository.string()}});
  EXPECT_TRUE(broken.ok);
  EXPECT_EQ(broken.json, "null");
}

TEST_F(AvatarCommands, ASilentProviderGivesNull) {
  test::SilentServer silent;
  auto silent_endpoints = endpoints();
  // The address asked for below is the one the fixture's server would know, so null can only mean
  // that the silent origin was used.
  silent_endpoints.libravatar_origin = "http://127.0.0.1:" + std::to_string(silent.port());
  harness.app_state->avatar = std::make_shared<avatar::AvatarService>(
      settings::AvatarProviderMode::libravatar, true, avatar::standard_avatar_sources(silent_endpoints));
  const auto answer = harness.call("fetch_avatar", {{"email", "ada@example.com"}, {"repoPath", "/nowhere"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
}

TEST_F(AvatarCommands, ArgumentsThatCannotBeReadAreRefused) {
  const struct {
    json arguments;
    std::string text;
  } cases[] = {
      {{{"repoPath", "/r"}},
       "invalid args `email` for command `fetch_avatar`: command fetch_avatar missing required key email"},
      {{{"email", 1}, {"repoPath", "/r"}},
       "invalid args `email` for command `fetch_avatar`: invalid type: integer `1`, expected a string"},
      {{{"email", "ada@example.com"}},
       "invalid args `repoPath` for command `fetch_avatar`: command fetch_avatar missing required key repoPath"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call("fetch_avatar", c.arguments);
    EXPECT_FALSE(answer.ok) << c.arguments;
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.arguments;
  }
  // The last case carries an address the server knows, so an empty list shows that the refusal
  // came before any look-up.
  EXPECT_TRUE(libravatar.requests().empty());
}

TEST_F(AvatarCommands, SetAvatarProviderSwitchesTheServiceBeforeTheSettingIsStored) {
  ASSERT_TRUE(harness.call("set_avatar_provider", {{"avatarProvider", "Off"}}).ok);
  // Stays empty if no provider is built, and the comparison with off below then fails too.
  std::optional<settings::AvatarProviderMode> stored_when_built;
  avatar::AvatarSources sources;
  // Runs when the service builds its generic provider and samples the stored setting at that
  // moment: still off here, libravatar once the command has returned.
  sources.make_generic = [&] {
    stored_when_built = harness.app_state->settings()->get_settings().avatar_provider;
    return std::make_shared<const avatar::LibravatarProvider>(endpoints());
  };
  harness.app_state->avatar =
      std::make_shared<avatar::AvatarService>(settings::AvatarProviderMode::off, true, std::move(sources));
  EXPECT_EQ(harness.call("fetch_avatar", {{"email", "ada@example.com"}, {"repoPath", "/r"}}).json, "null");

  ASSERT_TRUE(harness.call("set_avatar_provider", {{"avatarProvider", "Libravatar"}}).ok);
  EXPECT_EQ(stored_when_built, settings::AvatarProviderMode::off);
  EXPECT_EQ(harness.app_state->settings()->get_settings().avatar_provider, settings::AvatarProviderMode::libravatar);
  EXPECT_EQ(harness.call("fetch_avatar", {{"email", "ada@example.com"}, {"repoPath", "/r"}}).json,
            json_quoted("data:image/png;base64,UE5H"));
}

TEST_F(AvatarCommands, StoredChoicesOfNothingMakeTheFirstLookUpAfterStartSendNothing) {
  const fs::path config = fixture.root() / "restart" / "config.toml";
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "avatarProvider = \"Off\"\ntryPlatformFirst = false\n";
  const auto repository = fixture.init_repository("hub");
  // The remote's host is the github_web_host of endpoints(), so a platform look-up would have
  // something to match.
  fixture.git(repository, {"remote", "add", "origin", "https://github.test/o/r.git"});

  AppState restarted;
  // The service starts with the opposite of the file's choices, so the silence below shows that
  // they were applied. The configuration must be loaded first, because apply_avatar_settings takes
  // its values from the settings.
  restarted.avatar = std::make_shared<avatar::AvatarService>(settings::AvatarProviderMode::libravatar, true,
                                                             avatar::standard_avatar_sources(endpoints()));
  restarted.settings()->initialise_config(config);
  apply_avatar_settings(restarted);
  EXPECT_EQ(restarted.avatar->fetch("ada@example.com", repository.string()), std::nullopt);
  EXPECT_TRUE(libravatar.requests().empty());
}

}  // namespace
}  // namespace pelmor::commands
