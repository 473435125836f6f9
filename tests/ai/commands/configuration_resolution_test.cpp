/*
 * Checks how AI settings turn into a configuration with its credential, or into an error code, for
 * a stored profile and for an unsaved draft. The cases fill a fixture with settings and planted
 * keys, resolve, and compare one string that stands for either result. A fixture keeps its state,
 * so the steps within a test build on one another and their order matters. The last two tests
 * cover ChatGPT profiles: whether an account is linked and usable, and whether a configuration
 * read earlier still matches the store.
 */
#include "ai/commands/configuration_resolution.h"

#include <gtest/gtest.h>

#include <string>

#include "ai_commands_fixture.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

using test::AiCommandsFixture;
using test::make_profile;

// Folds success and failure into one string. The prefix keeps a success without a key,
// "credential:", apart from an error code.
std::string outcome(const std::expected<ResolvedAiConfiguration, AiError>& resolved) {
  return resolved ? "credential:" + resolved->credential : std::string(resolved.error().code.text());
}

// The model defaults to "m" so that a case about keys or endpoints does not stop at modelRequired;
// pass "" to reach that check.
SaveAiConfigurationRequest draft(AiProvider provider, std::string endpoint, std::string model = "m") {
  SaveAiConfigurationRequest r;
  r.provider = provider;
  r.endpoint = std::move(endpoint);
  r.model = std::move(model);
  return r;
}

TEST(ConfiguredSettings, OffOrDisabledIsNotConfiguredBeforeAnythingElse) {
  AiCommandsFixture f;
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "notConfigured");
  f.store(make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "http://example.com"}), false);
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "notConfigured");
  // AI is switched on here, so the disabled provider alone gives notConfigured.
  f.store(make_profile({.id = "p", .provider = AiProvider::disabled}), true);
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "notConfigured");
}

TEST(ConfiguredSettings, TheCredentialIsTheKeyUnlessTheProviderIsReachedWithoutOne) {
  AiCommandsFixture f;
  const AiProfile open_ai = make_profile({.id = "p", .provider = AiProvider::open_ai});
  f.store(open_ai);
  // A stored profile that lacks its key counts as notConfigured; a draft in the same state reports
  // apiKeyRequired instead.
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "notConfigured");
  f.keys->plant(f.scope_of(open_ai), "sk-1");
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "credential:sk-1");

  // The key planted for "p" stays in the keyring, yet with this mode the credential comes back
  // empty.
  AiProfile none = open_ai;
  none.auth_mode = AiAuthMode::none;
  none.id = "n";
  f.store(none);
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "credential:");

  // A local server needs no key: a keyring that is not there does not matter. The key it stores is
  // sent, as the connection test of its draft sends it.
  const AiProfile local =
      make_profile({.id = "o", .provider = AiProvider::ollama, .endpoint = "http://127.0.0.1:11434"});
  f.store(local);
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "credential:");
  f.keys->plant(f.scope_of(local), "sk-local");
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::commit_message, true)),
            "credential:sk-local");
  // The draft names the stored profile and repeats its endpoint, which is how it reaches the
  // planted key without sending one.
  SaveAiConfigurationRequest same = draft(AiProvider::ollama, "http://127.0.0.1:11434");
  same.profile_id = "o";
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, same, true)), "credential:sk-local");
  // The key is still planted but cannot be read. For the loopback server that means an empty
  // credential; the remote address stored next needs a key, so the same failure becomes an error
  // there.
  f.keys->fail_every_call = true;
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "credential:");
  f.store(make_profile({.id = "o", .provider = AiProvider::ollama, .endpoint = "https://ollama.example.com"}));
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)),
            "credentialStoreUnavailable");
  // The keyring answers again, but sk-local was planted for the loopback address. With the same id
  // and provider and another endpoint it is not used, so the profile has no key.
  f.keys->fail_every_call = false;
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "notConfigured");
}

TEST(ConfiguredSettings, ACommitMessageUsesItsOwnModelWhenOneIsSet) {
  AiCommandsFixture f;
  AiProfile profile =
      make_profile({.id = "p", .provider = AiProvider::ollama, .endpoint = "http://localhost:1", .model = ""});
  f.store(profile);
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::commit_message, true)), "modelRequired");
  // The spaces are trimmed on the way: " small " resolves as "small".
  profile.commit_message_model = " small ";
  f.store(profile);
  const auto commit = configured_settings(*f.ai, f.git, AiConfigurationTask::commit_message, true);
  ASSERT_TRUE(commit) << commit.error().code.text();
  EXPECT_EQ(commit->configuration.model, "small");
  // The commit message model does not stand in for the empty general model in another task.
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::conflict_resolution, true)),
            "modelRequired");
  // With false as the last argument an empty model is accepted, so the same profile resolves.
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::writing, false)), "credential:");
}

TEST(ConfiguredSettings, TheEnvironmentsKeyComesFirst) {
  AiCommandsFixture f(EnvironmentPairs{{"OPENAI_API_KEY", "env-key"}});
  // No key is planted, so the credential can come only from the environment pairs given to the
  // fixture.
  f.store(make_profile({.id = "p", .provider = AiProvider::open_ai}));
  EXPECT_EQ(outcome(configured_settings(*f.ai, f.git, AiConfigurationTask::general, true)), "credential:env-key");
}

TEST(DraftConfiguration, ResolvesTheRequestAsIfStoredAndSelected) {
  AiCommandsFixture f;
  const AiProfile stored = make_profile({.id = "p", .provider = AiProvider::open_ai});
  // Stored with AI off, which must not stop the draft: what counts below is the enabled flag of
  // the request itself.
  f.store(stored, false);
  auto r = draft(AiProvider::open_ai, "");
  r.profile_id = "p";
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "apiKeyRequired");
  f.keys->plant(f.scope_of(stored), "stored");
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "credential:stored");
  // A key of blanks counts as not sent, so the stored one is used. A key with other characters is
  // passed on untouched: " sent " keeps its spaces.
  r.api_key = " \t";
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "credential:stored");
  r.api_key = " sent ";
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "credential: sent ");
  r.enabled = false;
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "notConfigured");

  // An unsaved profile, with AI off in the settings: on for the draft.
  auto fresh = draft(AiProvider::ollama, "http://127.0.0.1:11434", "");
  fresh.profile_id = "new";
  const auto resolved = draft_configuration(*f.ai, f.git, fresh, false);
  ASSERT_TRUE(resolved) << resolved.error().code.text();
  EXPECT_EQ(resolved->configuration.profile_id, "new");
  EXPECT_TRUE(resolved->configuration.enabled);
  // The same draft that resolved with false fails with true, because its model is empty.
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, fresh, true)), "modelRequired");
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, draft(AiProvider::ollama, "https://remote.example"), true)),
            "apiKeyRequired");
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, draft(AiProvider::azure_open_ai, ""), true)), "endpointRequired");
  // Resolving drafts leaves the store alone: neither "new" nor the changes to "p" were saved.
  EXPECT_EQ(f.git.get_settings().extensions.ai.profiles, std::vector<AiProfile>{stored});
}

TEST(DraftConfiguration, TheEnvironmentsKeyWinsOverTheSentOne) {
  AiCommandsFixture f(EnvironmentPairs{{"MISTRAL_API_KEY", "env-key"}});
  auto r = draft(AiProvider::mistral, "");
  r.api_key = "sent";
  EXPECT_EQ(outcome(draft_configuration(*f.ai, f.git, r, true)), "credential:env-key");
}

TEST(RequireChatGptAccount, NeedsALinkAndAnAccountService) {
  AiCommandsFixture f;
  EffectiveAiConfiguration c;
  c.provider = AiProvider::chat_gpt;
  // The missing link is reported first; once an account id is set, the missing account service
  // shows. A fixture with a runtime still fails, so the runtime does not stand in for that
  // service.
  EXPECT_EQ(require_chatgpt_account(*f.ai, c).error().code.text(), "chatGptSignInRequired");
  c.chatgpt_account_id = "acct";
  EXPECT_EQ(require_chatgpt_account(*f.ai, c).error().code.text(), "chatGptStorageFailed");
  AiCommandsFixture with_runtime({}, true);
  EXPECT_EQ(require_chatgpt_account(*with_runtime.ai, c).error().code.text(), "chatGptStorageFailed");
}

TEST(RequireUnchangedChatGptProfile, FailsOnceTheProfileIsDeletedSwitchedDisconnectedOrRelinked) {
  AiCommandsFixture f;
  AiProfile profile = make_profile({.id = "c", .provider = AiProvider::chat_gpt});
  f.store(profile);
  ASSERT_TRUE(f.git.set_ai_profile_chatgpt_account("c", "acct", std::nullopt, false));
  // The snapshot that later checks compare with the store. It is also used against the fresh
  // fixtures in the loop, which hold the same profile and link.
  const EffectiveAiConfiguration read = f.effective();
  ASSERT_EQ(read.chatgpt_account_id, "acct");
  EXPECT_TRUE(require_unchanged_chatgpt_profile(f.git, read));

  // ASSERT_TRUE inside these functions returns from the function only, so the loop still runs its
  // own check after a change that failed.
  const struct {
    const char* name;
    void (*change)(settings::SettingsStore&);
  } changes[] = {
      {"relinked",
       [](settings::SettingsStore& g) { ASSERT_TRUE(g.set_ai_profile_chatgpt_account("c", "other", "acct", false)); }},
      {"disconnected", [](settings::SettingsStore& g) { ASSERT_TRUE(g.disconnect_ai_profile_chatgpt("c")); }},
      {"switched",
       [](settings::SettingsStore& g) {
         ASSERT_TRUE(g.save_ai_profile(true, make_profile({.id = "c", .provider = AiProvider::open_ai})));
       }},
      {"deleted", [](settings::SettingsStore& g) { ASSERT_TRUE(g.delete_ai_profile("c")); }},
  };
  // A fresh fixture per change, since a deleted or relinked profile would spoil the next case.
  for (const auto& c : changes) {
    AiCommandsFixture again;
    again.store(profile);
    ASSERT_TRUE(again.git.set_ai_profile_chatgpt_account("c", "acct", std::nullopt, false));
    c.change(again.git);
    EXPECT_EQ(require_unchanged_chatgpt_profile(again.git, read).error().code.text(), "operationCancelled") << c.name;
  }

  // Another provider has no ChatGPT link to lose, so the check passes although no profile "gone"
  // is stored.
  EffectiveAiConfiguration other;
  other.provider = AiProvider::open_ai;
  other.profile_id = "gone";
  EXPECT_TRUE(require_unchanged_chatgpt_profile(f.git, other));
}

}  // namespace
}  // namespace pelmor::ai
