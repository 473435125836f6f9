// The AI settings commands as a page calls them, with the real command table, Git service and
// keyring: AiSettingsCommands runs on a private keyring daemon (with_private_keyring.sh),
// AiSettingsCommandsWithoutKeyring where no session bus is.

#include "commands/ai_settings_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/api/keyring_ai_credential_store.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/chatgpt/storage.h"
#include "ai/commands/configuration_resolution.h"
#include "chatgpt_profile.h"
#include "command_harness.h"
#include "git/service/git_service.h"
#include "private_keyring.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

const json ollama_request = {{"enabled", true},      {"profileId", "local"},
                             {"provider", "Ollama"}, {"endpoint", "http://127.0.0.1:11434"},
                             {"model", "llama"},     {"reasoningPreference", "Automatic"}};

// Holds the set-up both environments share. The derived fixtures add nothing but a SetUp that
// skips the test when the process was not started in the surroundings it needs, so neither group
// can pass by accident in the wrong one.
class AiSettingsCommandsBase : public ::testing::Test {
 protected:
  AiSettingsCommandsBase() {
    register_ai_settings_commands(harness.registry);
    // Counts announcements apart from the page events, so that a test can tell a change that
    // reached one audience from a change that reached both.
    harness.registry.set_settings_announcer([this] { ++announced; });
  }

  // Joins name and payload into one string, so an event without data reads
  // "ai-configuration-updated null".
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : harness.app.events()) names.push_back(event.name + " " + event.payload);
    return names;
  }
  // Reads the keyring through a store of its own instead of through a command, so it proves what
  // was really written. The outer level of the result says whether the read worked, the inner one
  // whether a key exists. Both failures give "", but a failed read also fails the test, so "" in a
  // passing test means that no key is stored.
  std::string stored_key(const std::string& profile_id, const char* provider, const char* host) {
    const ai::KeyringAiCredentialStore store;
    const auto key = store.read_api_key(profile_id + ":" + provider + ":" + host);
    EXPECT_TRUE(key.has_value());
    return key && *key ? **key : "";
  }

  // The environment and the harness are built from the fixture, so it has to be declared before
  // them; members are constructed in this order and destroyed in reverse.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  // Atomic because commands may run their body, and with it the announcer, on another thread than
  // the test's.
  std::atomic<int> announced = 0;
};

class AiSettingsCommands : public AiSettingsCommandsBase {
 protected:
  void SetUp() override {
    if (!test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
  }
};

TEST_F(AiSettingsCommands, TheRequestIsReadBeforeTheBodyRunsAndItsKeyIsNeverQuoted) {
  // The request in its positional form: 8 values here and 9 nulls below make 17, one short of the
  // 18 fields. The long array adds two more and has 19, one too many.
  json short_array = json::array({nullptr, "p", nullptr, "OpenAi", "", "m", nullptr, "Low"});
  for (int i = 0; i < 9; ++i) short_array.push_back(nullptr);
  json long_array = short_array;
  long_array.push_back(nullptr);
  long_array.push_back(nullptr);
  // Valid but for its provider, so the request is refused while it carries a key, which is the
  // moment an error message could quote it.
  json secret = ollama_request;
  secret["apiKey"] = "sk-secret-value";
  secret["provider"] = "Nope";
  const std::string prefix = "invalid args `request` for command `save_ai_configuration`: ";
  // The endings include the closing quote because the answer is a JSON string. The duplicate field
  // is written as raw text since a json object cannot hold the same key twice. The last case asks
  // for little more than a string; what matters there is the search for the key in the loop.
  const struct {
    std::string payload;
    std::string ends_with;
  } cases[] = {
      {json({{"request", short_array}}).dump(),
       "invalid length 17, expected struct SaveAiConfigurationRequest with 18 elements\""},
      {json({{"request", long_array}}).dump(), "invalid length 19, expected fewer elements in array\""},
      {json({{"request", "text"}}).dump(), "expected struct SaveAiConfigurationRequest\""},
      {R"({"request":{"provider":"OpenAi","provider":"Claude","endpoint":"","model":"","reasoningPreference":"Low"}})",
       "duplicate field `provider`\""},
      {json({{"request", secret}}).dump(), "\""},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call_text("save_ai_configuration", c.payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.json.ends_with(c.ends_with)) << answer.json;
    EXPECT_EQ(answer.json.find("sk-secret-value"), std::string::npos) << answer.json;
  }
  // No profile, no event and no announcement: the refusals came before anything was changed.
  EXPECT_TRUE(harness.app_state->settings()->get_settings().extensions.ai.profiles.empty());
  EXPECT_TRUE(harness.app.events().empty());
  EXPECT_EQ(announced, 0);
}

TEST_F(AiSettingsCommands, EachChangeOfProfilesKeysOrConsentIsAnnouncedOnce) {
  const std::string updated = "ai-configuration-updated null";
  const auto saved = harness.call("save_ai_configuration", {{"request", ollama_request}});
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(json::parse(saved.json)["selectedProfileId"], "local");
  EXPECT_EQ(event_names(), std::vector<std::string>{updated});
  EXPECT_EQ(announced, 1);

  const auto granted = harness.call("grant_ai_consent", json::object());
  EXPECT_TRUE(granted.ok) << granted.json;
  // The blanks around the key are trimmed before it is stored, so " k\n" is read back as "k".
  EXPECT_TRUE(harness.call("set_ai_api_key", {{"apiKey", " k\n"}}).ok);
  EXPECT_EQ(stored_key("local", "Ollama", "127.0.0.1:11434"), "k");
  EXPECT_TRUE(harness.call("clear_ai_api_key", json::object()).ok);
  EXPECT_EQ(stored_key("local", "Ollama", "127.0.0.1:11434"), "");
  // Save, consent, setting the key and clearing it make four, on both channels.
  EXPECT_EQ(event_names().size(), 4u);
  EXPECT_EQ(announced, 4);

  // Refusals and the changes nobody else hears of.
  EXPECT_FALSE(harness.call("set_ai_api_key", {{"apiKey", "  "}}).ok);
  EXPECT_FALSE(harness.call("delete_ai_profile", {{"profileId", "nope"}}).ok);
  // The privacy and policy saves succeed, yet the counts below stay at four, as they do for the
  // two refusals above.
  const auto privacy = harness.call("set_ai_privacy_settings",
                                    {{"request", {{"includeCommitHistory", false}, {"globalExclusions", {"*.pem"}}}}});
  EXPECT_EQ(privacy.json, "null");
  const auto policy =
      harness.call("set_ai_repository_policy",
                   {{"request", {{"repoPath", fixture.root().string()}, {"policy", {{"defaultCommitType", "fix"}}}}}});
  EXPECT_EQ(policy.json, "null");
  EXPECT_EQ(
      json::parse(
          harness.call("get_ai_repository_policy", {{"repoPath", fixture.root().string()}}).json)["defaultCommitType"],
      "fix");
  EXPECT_EQ(event_names().size(), 4u);
  EXPECT_EQ(announced, 4);

  // Deleting the last profile is the fifth change, and the answer is the new view with an empty
  // list.
  const auto deleted = harness.call("delete_ai_profile", {{"profileId", "local"}});
  ASSERT_TRUE(deleted.ok);
  EXPECT_EQ(json::parse(deleted.json)["profiles"], json::array());
  EXPECT_EQ(event_names().size(), 5u);
  EXPECT_EQ(announced, 5);
}

// The privacy save writes the settings file, so it runs off the caller's thread like every save;
// the usage history is read from memory and answers at once.
TEST_F(AiSettingsCommands, PrivacySavesOffTheCallersThreadAndTheUsageHistoryAnswersOnIt) {
  harness.app_state->settings()->record_ai_usage(
      {.timestamp = 1'700'000'000, .task = "commitMessage", .status = "completed"});
  // The positional form again: the history flag, then the exclusions. " a " is trimmed to "a" and
  // then falls together with the second entry, so one pattern is stored.
  auto privacy =
      harness.start("set_ai_privacy_settings", {{"request", json::array({true, json::array({" a ", "a"})})}});
  // A bounded wait turns a command that never finishes into a failure instead of a hanging test
  // run.
  ASSERT_EQ(privacy.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(privacy.get().json, "null");
  EXPECT_EQ(harness.app_state->settings()->get_settings().extensions.ai.global_exclusions,
            std::vector<std::string>{"a"});
  auto history = harness.start("get_ai_usage_history", json::object());
  // Waiting zero seconds demands that the answer was there when start returned, which a body still
  // queued on another thread could not promise.
  ASSERT_EQ(history.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const json records = json::parse(history.get().json);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["task"], "commitMessage");
  // Trimming does not help here: the tab sits inside the pattern, so the list is refused with a
  // code of its own.
  const auto refused = harness.call("set_ai_privacy_settings",
                                    {{"request", {{"includeCommitHistory", true}, {"globalExclusions", {"a\tb"}}}}});
  EXPECT_EQ(refused.json, R"({"code":"invalidExclusion"})");
}

// Three stored accounts: signed in with the plan, signed in without it, signed out.
void plant_accounts(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const ai::chatgpt::Storage storage(folder);
  ai::chatgpt::Registry registry{.host_id = "host"};
  for (const auto& [id, signed_in] : {std::pair{"plan", true}, std::pair{"no-plan", true}, std::pair{"out", false}}) {
    registry.accounts.push_back({.id = id,
                                 .label = id,
                                 .email = std::string(id) + "@example.com",
                                 .issuer = "i",
                                 .subject = id,
                                 .client_id = "c",
                                 .signed_in = signed_in});
  }
  // ASSERT_TRUE leaves this helper, not the test that called it. The two saved tokens differ in
  // their scopes alone, and that difference decides whether the plan may be used; "out" gets no
  // tokens.
  ASSERT_TRUE(storage.save_registry(registry));
  ASSERT_TRUE(storage.save_tokens(
      "plan", {.access_token = "a", .scopes = "openid chatgpt.tokens.use.direct", .expires_at = 4'000'000'000}));
  ASSERT_TRUE(storage.save_tokens("no-plan", {.access_token = "a", .scopes = "openid", .expires_at = 4'000'000'000}));
}

TEST_F(AiSettingsCommands, AChatGptProfileIsUsableOnlyWithASignedInAccountWhosePlanAllowsIt) {
  auto& state = *harness.app_state;
  ASSERT_NE(state.ai->runtime, nullptr);
  const auto folder = fixture.root() / "ai-chatgpt";
  plant_accounts(folder);
  // The accounts are already on disk when the account service is created over the same folder.
  state.ai->initialise_chatgpt(folder, ai::chatgpt::make_chatgpt_accounts);
  ai::AiProfile profile = test::chatgpt_profile("c");
  profile.model = "gpt";
  ASSERT_TRUE(state.settings()->save_ai_profile(true, profile));
  // Resolves afresh at each call, so it reflects whatever the settings and accounts hold at that
  // point.
  const auto resolved = [&] {
    auto outcome = ai::configured_settings(*state.ai, *state.settings(), ai::AiConfigurationTask::general, true);
    return outcome ? std::string("ok") : std::string(outcome.error().code.text());
  };
  const auto view = [&] { return json::parse(harness.call("get_ai_configuration", json::object()).json); };
  EXPECT_EQ(resolved(), "chatGptSignInRequired");
  EXPECT_EQ(view()["chatGptAccount"], nullptr);

  // The account linked in the previous round, empty in the first; each new link is made by naming
  // the one it replaces.
  std::optional<std::string> linked;
  for (const auto& [account, expected, configured] :
       {std::tuple{"plan", "ok", true}, std::tuple{"no-plan", "chatGptPlanDisabled", false},
        std::tuple{"out", "chatGptSignInRequired", false}, std::tuple{"gone", "chatGptSignInRequired", false}}) {
    ASSERT_TRUE(state.settings()->set_ai_profile_chatgpt_account("c", account, linked, false));
    linked = account;
    profile.model = "gpt";  // a new account empties the models
    ASSERT_TRUE(state.settings()->save_ai_profile(true, profile));
    EXPECT_EQ(resolved(), expected) << account;
    const json shown = view();
    EXPECT_EQ(shown["configured"], configured) << account;
    // An account that cannot be used is not an error of the view: it shows as not configured, with
    // chatGptError still null.
    EXPECT_EQ(shown["chatGptError"], nullptr) << account;
    // "gone" is linked in the profile but missing from the registry, so there is no account to
    // show.
    if (std::string_view(account) == "gone") {
      EXPECT_EQ(shown["chatGptAccount"], nullptr);
    } else {
      EXPECT_EQ(shown["chatGptAccount"]["id"], account);
      EXPECT_EQ(shown["chatGptAccount"]["email"], std::string(account) + "@example.com");
    }
  }

  // The loop ended on "gone", so that is what `linked` names as the account being replaced.
  ASSERT_TRUE(state.settings()->set_ai_profile_chatgpt_account("c", "plan", linked, false));
  profile.model = "gpt";
  ASSERT_TRUE(state.settings()->save_ai_profile(true, profile));
  EXPECT_EQ(view()["configured"], true);
  ASSERT_TRUE(state.settings()->disconnect_ai_profile_chatgpt("c"));
  // The disconnected profile still shows which account it had, but as signed out and without its
  // plan.
  const json disconnected = view();
  EXPECT_EQ(disconnected["chatGptAccount"]["id"], "plan");
  EXPECT_EQ(disconnected["chatGptAccount"]["signedIn"], false);
  EXPECT_EQ(disconnected["chatGptAccount"]["planEnabled"], false);
  EXPECT_EQ(disconnected["configured"], false);
}

class AiSettingsCommandsWithoutKeyring : public AiSettingsCommandsBase {
 protected:
  void SetUp() override {
    if (!test::environment_says("PELMOR_TEST_NO_KEYRING")) GTEST_SKIP() << "needs a session bus that is not there";
  }
};

TEST_F(AiSettingsCommandsWithoutKeyring, TheViewNeedsTheKeyringOnlyWhereKeysCount) {
  auto& git = *harness.app_state->git;
  ai::AiProfile profile;
  profile.id = "p";
  profile.provider = ai::AiProvider::open_ai;
  ASSERT_TRUE(git.settings().save_ai_profile(true, profile));
  // An OpenAI profile needs a key, so the view must ask the keyring and fails with it. The
  // disabled provider below needs none, and the same command succeeds.
  EXPECT_EQ(harness.call("get_ai_configuration", json::object()).json, R"({"code":"credentialStoreUnavailable"})");
  profile.provider = ai::AiProvider::disabled;
  ASSERT_TRUE(git.settings().save_ai_profile(true, profile));
  EXPECT_TRUE(harness.call("get_ai_configuration", json::object()).ok);
  const auto refused = harness.call("set_ai_api_key", {{"apiKey", "k"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(harness.app.events().empty());
}

}  // namespace
}  // namespace pelmor::commands
