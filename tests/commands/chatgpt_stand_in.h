#pragma once
// A ChatGPT account for the command tests of the runs that use one: planted signed in, with tokens
// that need no refresh, in a store folder of the test's own (its sealing key on the private keyring
// of tests/ai/api/with_private_keyring.sh); profiles linked to it; AI state whose runtime sends the
// account's requests to a stand-in at the fixed host; and a repository with a staged change, in
// which a run is made while its profile is disconnected.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/ai_runtime.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/chatgpt/oauth.h"
#include "ai/chatgpt/storage.h"
#include "chatgpt_profile.h"
#include "command_harness.h"
#include "commands/ai_account_commands.h"
#include "loopback_https_server.h"
#include "memory_ai_credential_store.h"
#include "private_keyring.h"
#include "scripted_ai_provider.h"
#include "settings/ai/ai_profile.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::test {

inline constexpr std::string_view chatgpt_account = "acct";

// AI state over keys in memory, without the environment's overrides, whose runtime reaches
// `service` for the account's host and whose account store is `folder`, planted with the one
// signed-in account whose plan allows its use.
inline std::shared_ptr<ai::AiExtensionState> chatgpt_ai_state(const ScriptedAiProvider& service,
                                                              const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const ai::chatgpt::Storage storage(folder);
  EXPECT_TRUE(storage.save_registry({.host_id = "urn:uuid:h",
                                     .accounts = {{.id = std::string(chatgpt_account),
                                                   .label = "label",
                                                   .issuer = "https://issuer.example",
                                                   .subject = "sub",
                                                   .client_id = "client",
                                                   .signed_in = true,
                                                   .session_revision = 1}}}));
  EXPECT_TRUE(storage.save_tokens(chatgpt_account, {.access_token = "stored-access",
                                                    .refresh_token = "refresh-1",
                                                    .scopes = std::string(ai::chatgpt::sign_in_scope),
                                                    .expires_at = 4'000'000'000}));
  const std::string mapping = service.connect_to("api.openai.com");
  auto state = std::make_shared<ai::AiExtensionState>(
      ai::AiExtensionOptions{.launch_overrides = ai::AiLaunchOverrides{},
                             .runtime_factory =
                                 [mapping] {
                                   return ai::AiRuntime::create({.certificate_authority = test_certificate_authority(),
                                                                 .connect_to = {mapping}});
                                 },
                             .credential_store = std::make_shared<ai::MemoryAiCredentialStore>()});
  state->initialise_chatgpt(folder, ai::chatgpt::make_chatgpt_accounts);
  return state;
}

// ChatGPT profiles on the account's one route, each linked to the account and connected; the first
// is selected, with AI on, and its destination consented to.
inline void link_chatgpt_profiles(settings::SettingsStore& store, const ai::AiExtensionState& ai,
                                  const std::vector<std::string>& ids) {
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    ai::AiProfile profile = chatgpt_profile(*id);
    profile.name = *id;
    ASSERT_TRUE(store.save_ai_profile(true, profile));
    ASSERT_TRUE(store.set_ai_profile_chatgpt_account(*id, std::string(chatgpt_account), std::nullopt, false));
    // A first account empties the models.
    profile.model = "gpt-5";
    ASSERT_TRUE(store.save_ai_profile(true, profile));
  }
  ASSERT_TRUE(store.grant_ai_destination_consent(*ai.launch_overrides.resolve(store.get_settings())->consent_key()));
}

// A repository with one staged change, and the account's profiles "gpt" (selected) and "spare",
// which keeps the account signed in when "gpt" is disconnected; or, without a runtime, the profile
// "gpt" alone and no account service.
class ChatGptRunTest : public ::testing::Test {
 protected:
  ChatGptRunTest() {
    commands::register_ai_account_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "one\n");
    fixture.commit_all(repo, "Start");
    fixture.write_file(repo, "a.txt", "two\n");
    fixture.git(repo, {"add", "a.txt"});
  }

  // The account's state, with the profiles linked to it; false when the keyring is missing.
  bool use_account() {
    if (!environment_says("PELMOR_TEST_PRIVATE_KEYRING")) return false;
    harness.app_state->ai = chatgpt_ai_state(service, fixture.root() / "ai-chatgpt");
    link_chatgpt_profiles(store(), *harness.app_state->ai, {"gpt", "spare"});
    return true;
  }
  // AI state without a runtime, and so without an account service, for the one profile "gpt".
  void use_no_runtime() {
    harness.app_state->ai = std::make_shared<ai::AiExtensionState>(
        ai::AiExtensionOptions{.launch_overrides = ai::AiLaunchOverrides{},
                               .runtime_factory = [] { return std::unexpected(ai::ai_error(ai::error_code::network)); },
                               .credential_store = std::make_shared<ai::MemoryAiCredentialStore>()});
    link_chatgpt_profiles(store(), *harness.app_state->ai, {"gpt"});
  }

  settings::SettingsStore& store() { return *harness.app_state->settings(); }
  ai::AiProfile stored(std::string_view id) {
    for (const auto& profile : store().get_settings().extensions.ai.profiles)
      if (profile.id == id) return profile;
    throw std::runtime_error("no such profile");
  }
  // The stages of the progress events of one run.
  std::vector<std::string> stages(const std::string& operation_id) {
    std::vector<std::string> out;
    for (const auto& event : harness.app.events()) {
      if (event.name != "ai-operation-progress") continue;
      const nlohmann::json payload = nlohmann::json::parse(event.payload);
      if (payload["operationId"] == operation_id) out.push_back(payload["stage"]);
    }
    return out;
  }
  static std::string code_of(const Answer& answer) { return nlohmann::json::parse(answer.json).value("code", ""); }

  // Starts a run under the operation id it is given, then disconnects "gpt" while the run's first
  // request is held, in both ways: by changing only the stored profile, which the run's next check
  // of the profile finds once the reply is let go, and by the command, which also cancels the
  // profile's runs and so ends the run while its reply is still held. Either way the run ends "operationCancelled"
  // after that one request, without its last stage, and is recorded so under `task`; it leaves the registry, and the
  // profile keeps its account, marked disconnected, while the account stays signed in for
  // "spare".
  void expect_disconnect_cancels(const std::function<std::future<Answer>(const std::string&)>& start,
                                 std::string_view task) {
    using namespace std::chrono_literals;
    struct Case {
      std::string id;
      std::function<void()> disconnect;
      bool ends_held_request;
    };
    const std::vector<Case> cases = {
        {"op-flipped", [this] { ASSERT_TRUE(store().disconnect_ai_profile_chatgpt("gpt")); }, false},
        {"op-command",
         [this] {
           const auto answer = harness.call("disconnect_chatgpt", {{"profileId", "gpt"}});
           ASSERT_TRUE(answer.ok) << answer.json;
           EXPECT_EQ(answer.json, R"({"revocationConfirmed":true})");
         },
         true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.id);
      const std::size_t before = service.bodies().size();
      auto held = service_reply;
      held.hold = true;
      service.push(held);
      auto answer = start(c.id);
      ASSERT_TRUE(service.wait_for_requests(before + 1));
      c.disconnect();
      if (c.ends_held_request) {
        ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
      }
      service.release();
      ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
      const auto ended = answer.get();
      EXPECT_EQ(code_of(ended), "operationCancelled") << ended.json;

      EXPECT_EQ(service.bodies().size(), before + 1);
      EXPECT_EQ(stages(c.id), (std::vector<std::string>{"collectingContext", "contactingProvider"}));
      const auto record = store().get_settings().extensions.ai.usage_history.back();
      EXPECT_EQ(record.task, task);
      EXPECT_EQ(record.status, "operationCancelled");
      EXPECT_FALSE(record.input_tokens);
      EXPECT_FALSE(record.generation_id);
      EXPECT_TRUE(harness.app_state->ai->operations.begin(c.id));
      harness.app_state->ai->operations.finish(c.id);
      EXPECT_TRUE(stored("gpt").chat_gpt_disconnected);
      EXPECT_EQ(stored("gpt").chat_gpt_account_id, chatgpt_account);
      EXPECT_TRUE(harness.app_state->ai->runtime->chatgpt_accounts()->accounts()->front().signed_in);
      // Connected again, as a new connect of the same account leaves it, and the model chosen again:
      // the disconnection forgot it.
      ASSERT_TRUE(store().set_ai_profile_chatgpt_account("gpt", std::string(chatgpt_account),
                                                         std::string(chatgpt_account), true));
      ai::AiProfile again = stored("gpt");
      again.model = "gpt-5";
      ASSERT_TRUE(store().save_ai_profile(true, again));
    }
  }

  GitFixture fixture;
  ScopedGitEnvironment environment{fixture};
  CommandHarness harness{fixture};
  std::filesystem::path repo = fixture.init_repository();
  // The stand-in of the account's responses endpoint.
  ScriptedReply service_reply = chatgpt_reply("Change a");
  ScriptedAiProvider service{service_reply, LoopbackServer::Security::tls};
};

}  // namespace pelmor::test
