// Runs against a real keyring daemon on a bus of its own (with_private_keyring.sh), and, in a
// process of its own, against a bus that is not there: GDBus keeps one connection per process.

#include "ai/api/keyring_ai_credential_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "private_keyring.h"
#include "support/crypto.h"
#include "support/process_runner.h"
#include "support/task_pool.h"

namespace pelmor::ai {
namespace {

// Skips its tests unless the script has set up a private keyring, so that a plain run does not
// touch the user's own. Nothing is cleared between tests, so each of them must use scopes that no
// other test uses.
class KeyringAiCredentialStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip inside SetUp also keeps the test body from running.
    if (!test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
  }

  KeyringAiCredentialStore store;
};

TEST_F(KeyringAiCredentialStoreTest, AKeyIsStoredReadAndClearedUnderTheDigestOfItsScope) {
  const std::string scope = "work:OpenRouter:openrouter.ai";
  EXPECT_EQ(store.read_api_key(scope), std::nullopt);
  ASSERT_TRUE(store.set_api_key(scope, "sk-first").has_value());
  // A second write under the same scope replaces the first one, so the read below finds
  // "sk-second".
  ASSERT_TRUE(store.set_api_key(scope, "sk-second").has_value());
  EXPECT_EQ(store.read_api_key(scope), "sk-second");

  // The account is "api-key-" and the 32 hex digits of the scope's MD5 digest. Changing this form
  // would leave keys that are already stored out of reach.
  const std::string account = KeyringAiCredentialStore::entry(scope).account;
  EXPECT_TRUE(std::regex_match(account, std::regex("api-key-[0-9a-f]{32}"))) << account;
  EXPECT_EQ(account, "api-key-" + support::md5_hex(scope));
  // Looks the entry up with secret-tool, so the stored form is checked without relying on the
  // store's own read.
  EXPECT_EQ(test::keyring_secret(account), "sk-second");

  EXPECT_TRUE(store.clear_api_key(scope).has_value());
  EXPECT_EQ(store.read_api_key(scope), std::nullopt);
  EXPECT_EQ(test::keyring_secret(account), "");
  // Clearing an entry that is already gone succeeds, so callers need not check for it first.
  EXPECT_TRUE(store.clear_api_key(scope).has_value());
}

TEST_F(KeyringAiCredentialStoreTest, ABlankSecretIsNoKeyAndAnyOtherKeepsItsSpaces) {
  // Writing a blank secret succeeds; it is the read that reports no key.
  ASSERT_TRUE(store.set_api_key("a:Ollama:127.0.0.1:11434", "   ").has_value());
  EXPECT_EQ(store.read_api_key("a:Ollama:127.0.0.1:11434"), std::nullopt);
  ASSERT_TRUE(store.set_api_key("b:Ollama:127.0.0.1:11434", " k ").has_value());
  EXPECT_EQ(store.read_api_key("b:Ollama:127.0.0.1:11434"), " k ");
}

TEST_F(KeyringAiCredentialStoreTest, ScopesOneCharacterApartAreTwoEntries) {
  ASSERT_TRUE(store.set_api_key("p:OpenAi:api.example:1", "one").has_value());
  ASSERT_TRUE(store.set_api_key("p:OpenAi:api.example:2", "two").has_value());
  EXPECT_EQ(store.read_api_key("p:OpenAi:api.example:1"), "one");
  EXPECT_EQ(store.read_api_key("p:OpenAi:api.example:2"), "two");
  EXPECT_NE(KeyringAiCredentialStore::entry("p:OpenAi:api.example:1").account,
            KeyringAiCredentialStore::entry("p:OpenAi:api.example:2").account);
  EXPECT_EQ(KeyringAiCredentialStore::entry("p:OpenAi:api.example:1").account,
            KeyringAiCredentialStore::entry("p:OpenAi:api.example:1").account);
}

TEST_F(KeyringAiCredentialStoreTest, TheLegacyKeyPlantedByAnotherToolIsReadAndCleared) {
  EXPECT_EQ(store.read_legacy_api_key(), std::nullopt);
  // The legacy account is plain "api-key", without a digest. secret-tool takes the secret from
  // standard input, so it does not show among the arguments.
  auto planted = support::run_process(
      {.argv = {"secret-tool", "store", "--label=old key", "service", "com.dovek.pelmor.ai", "account", "api-key"},
       .stdin_bytes = "sk-legacy"});
  ASSERT_TRUE(planted && planted->succeeded()) << (planted ? planted->stderr_bytes : planted.error().message);
  EXPECT_EQ(store.read_legacy_api_key(), "sk-legacy");
  EXPECT_TRUE(store.clear_legacy_api_key().has_value());
  EXPECT_EQ(store.read_legacy_api_key(), std::nullopt);
  EXPECT_EQ(test::keyring_secret("api-key"), "");
  EXPECT_TRUE(store.clear_legacy_api_key().has_value());
}

TEST_F(KeyringAiCredentialStoreTest, CallsRunOnTaskPoolThreadsAndNeverOnTheMainLoops) {
  ASSERT_TRUE(store.set_api_key("pool:OpenAi:h", "sk-pool").has_value());
  // Starts out empty, so the comparison below fails if the task never stored its result.
  std::expected<std::optional<std::string>, AiError> from_pool = std::nullopt;
  {
    support::TaskPool pool(1);
    // The wait must come before from_pool is read, because the task writes to it from another
    // thread.
    pool.submit([&](std::stop_token) { from_pool = store.read_api_key("pool:OpenAi:h"); }).wait();
  }
  EXPECT_EQ(from_pool, "sk-pool");

  // The thread that owns the default main context runs the main loop.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  // While this thread owns the default main context, the store refuses to work instead of blocking
  // the loop.
  const AiError refused = ai_error(error_code::credential_store_unavailable);
  EXPECT_EQ(store.read_api_key("pool:OpenAi:h"), std::unexpected(refused));
  EXPECT_EQ(store.set_api_key("pool:OpenAi:h", "other"), std::unexpected(refused));
  EXPECT_EQ(store.clear_api_key("pool:OpenAi:h"), std::unexpected(refused));
  // Without the release the read below would be refused as well. It finds "sk-pool", which shows
  // that the refused write and the refused clear changed nothing.
  g_main_context_release(g_main_context_default());
  EXPECT_EQ(store.read_api_key("pool:OpenAi:h"), "sk-pool");
}

// DBUS_SESSION_BUS_ADDRESS names a socket that does not exist: set, so that no bus is launched.
TEST(KeyringUnavailable, EveryOperationFailsWithTheCodeAlone) {
  if (!test::environment_says("PELMOR_TEST_NO_KEYRING")) GTEST_SKIP() << "needs a process on a missing bus";
  const KeyringAiCredentialStore store;
  // Equality covers the whole error, so it must match one built from the code alone. Reads fail
  // too instead of reporting an empty optional, which would look like a key that was never stored.
  const auto unavailable = std::unexpected(ai_error(error_code::credential_store_unavailable));
  EXPECT_EQ(store.read_api_key("s:OpenAi:h"), unavailable);
  EXPECT_EQ(store.set_api_key("s:OpenAi:h", "sk"), unavailable);
  EXPECT_EQ(store.clear_api_key("s:OpenAi:h"), unavailable);
  EXPECT_EQ(store.read_legacy_api_key(), unavailable);
  EXPECT_EQ(store.clear_legacy_api_key(), unavailable);
}

}  // namespace
}  // namespace pelmor::ai
