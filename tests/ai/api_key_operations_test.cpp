// Runs against a real keyring daemon on a bus of its own (api/with_private_keyring.sh), and, in a
// process of its own, against a bus that is not there: there every operation that reached the
// store would fail, so an answer other than credentialStoreUnavailable shows it never did.

#include "ai/api_key_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/api/keyring_ai_credential_store.h"
#include "ai/effective_ai_configuration.h"
#include "private_keyring.h"
#include "support/crypto.h"

namespace pelmor::ai {
namespace {

// Holds only the error, so it compares with an expected of whatever value type and can also be
// returned as one.
const std::unexpected<AiError> unavailable(ai_error(error_code::credential_store_unavailable));

// The AI state of a process with this environment and this store; it has no runtime, which no key
// operation needs.
std::unique_ptr<AiExtensionState> state_with(std::shared_ptr<AiCredentialStore> store,
                                             const EnvironmentPairs& environment = {}) {
  // The environment is passed in as pairs, so a state with an environment key and one without can
  // exist side by side in one process and share a store.
  return std::make_unique<AiExtensionState>(
      AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values(environment, "/"),
                         .runtime_factory = [] { return std::unexpected(ai_error(error_code::network)); },
                         .credential_store = std::move(store)});
}

// A configuration as resolution makes it: the environment-key flag follows the overrides.
EffectiveAiConfiguration configuration(AiProvider provider, std::string endpoint, std::string profile_id,
                                       const AiLaunchOverrides& overrides = {}) {
  EffectiveAiConfiguration c;
  c.provider = provider;
  c.endpoint = std::move(endpoint);
  c.profile_id = std::move(profile_id);
  // The lookup depends on the provider and on the auth mode, which is still at its default here. A
  // test that changes the mode afterwards has to work out this flag again.
  c.has_environment_api_key = overrides.api_key(provider, c.auth_mode).has_value();
  return c;
}

// Looks into the keyring directly, so a test can tell what was stored from what an operation
// reports. An absent entry reads as an empty string. The configuration must have a valid endpoint,
// because the scope is dereferenced unchecked.
std::string scoped(const EffectiveAiConfiguration& c) {
  return test::keyring_secret("api-key-" + support::md5_hex(*c.credential_scope()));
}

// The legacy entry has the bare name "api-key", with no scope hash, so all configurations share
// it.
void plant_legacy(const std::string& key) { test::plant_keyring_secret("api-key", key); }

// The keyring with one call made to fail or to throw, for the failures a working keyring never has.
class FaultyStore final : public AiCredentialStore {
 public:
  // The first fault breaks one call and leaves the others on the real keyring; the second makes
  // the four calls that check for it throw.
  enum class Fault { clearing_the_legacy_key, throwing };
  explicit FaultyStore(Fault fault) : fault_(fault) {}

  std::expected<std::optional<std::string>, AiError> read_api_key(std::string_view scope) const override {
    throw_if_asked();
    return keyring_.read_api_key(scope);
  }
  std::expected<void, AiError> set_api_key(std::string_view scope, std::string_view key) const override {
    throw_if_asked();
    return keyring_.set_api_key(scope, key);
  }
  std::expected<void, AiError> clear_api_key(std::string_view scope) const override {
    throw_if_asked();
    return keyring_.clear_api_key(scope);
  }
  std::expected<std::optional<std::string>, AiError> read_legacy_api_key() const override {
    throw_if_asked();
    return keyring_.read_legacy_api_key();
  }
  std::expected<void, AiError> clear_legacy_api_key() const override {
    // Returns before the keyring is touched, so the legacy entry is really still there afterwards.
    if (fault_ == Fault::clearing_the_legacy_key) return unavailable;
    return keyring_.clear_legacy_api_key();
  }

 private:
  void throw_if_asked() const {
    // An exception cannot travel in the expected result, so the operations have to catch it and
    // turn it into an error.
    if (fault_ == Fault::throwing) throw std::bad_alloc();
  }
  Fault fault_;
  KeyringAiCredentialStore keyring_;
};

class ApiKeyOperations : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs api/with_private_keyring.sh";
    // The tests share one keyring, and a legacy key left by an earlier one would be picked up by a
    // migrating read. Scoped entries are not removed here, so a test that expects an empty scope
    // needs a provider, endpoint and profile that no other test fills.
    ASSERT_TRUE(keyring_->clear_legacy_api_key());
  }

  // Must stay declared before state_, whose initializer uses it: members are initialized in the
  // order of declaration.
  const std::shared_ptr<KeyringAiCredentialStore> keyring_ = std::make_shared<KeyringAiCredentialStore>();
  const std::unique_ptr<AiExtensionState> state_ = state_with(keyring_);
};

TEST_F(ApiKeyOperations, AnEnvironmentKeyBeatsTheStoredOneWhichItsWriteLeavesAlone) {
  const auto managed = state_with(keyring_, {{"PELMOR_AI_API_KEY", "sk-environment"}});
  const auto c = configuration(AiProvider::open_ai, "https://api.openai.com/v1", "env", managed->launch_overrides);
  // The plain write does not apply the environment rule, which is how a stored key gets in beside
  // the environment one.
  ASSERT_TRUE(write_stored_api_key_for(*managed, c, "sk-stored"));
  EXPECT_EQ(read_api_key(*managed, c, true), "sk-environment");
  EXPECT_EQ(write_api_key(*managed, c, "sk-typed"), std::unexpected(ai_error(error_code::environment_managed)));
  // Read from the keyring itself, this shows that the refused write changed nothing.
  EXPECT_EQ(scoped(c), "sk-stored");
  // The plain operations see the store alone.
  EXPECT_EQ(read_stored_api_key_for(*managed, c), "sk-stored");
  // The same scope seen from a state without the environment key: the stored key had only been
  // hidden.
  EXPECT_EQ(read_api_key(*state_, configuration(AiProvider::open_ai, c.endpoint, "env"), true), "sk-stored");
}

TEST_F(ApiKeyOperations, AChatGptConfigurationHasNoKeyToReadWriteOrClear) {
  const auto managed = state_with(keyring_, {{"PELMOR_AI_API_KEY", "sk-environment"}});
  // This profile id would let another provider take over the legacy key, so the provider alone has
  // to prevent it.
  const auto c = configuration(AiProvider::chat_gpt, "https://api.openai.com/v1", "migrated-default");
  // Planted through the store, so that a read or clear that did reach the scope would show.
  ASSERT_TRUE(keyring_->set_api_key(*c.credential_scope(), "sk-planted"));
  plant_legacy("sk-legacy");
  EXPECT_EQ(read_api_key(*managed, c, true), std::nullopt);
  EXPECT_EQ(read_api_key(*state_, c, true), std::nullopt);
  EXPECT_EQ(read_stored_api_key_for(*state_, c), std::nullopt);
  // Clearing reports success but does nothing: the planted key is still found below.
  EXPECT_TRUE(clear_stored_api_key_for(*state_, c));
  EXPECT_EQ(write_api_key(*state_, c, "sk-typed"),
            std::unexpected(ai_error(error_code::chat_gpt_configuration_invalid)));
  EXPECT_EQ(scoped(c), "sk-planted");
  EXPECT_EQ(test::keyring_secret("api-key"), "sk-legacy");
}

TEST_F(ApiKeyOperations, TheGuardedWriteTrimsAndThePlainWriteStoresTheTextAsGiven) {
  const auto c = configuration(AiProvider::open_router, "https://openrouter.ai/api/v1", "trim");
  ASSERT_TRUE(write_api_key(*state_, c, " k \n"));
  EXPECT_EQ(scoped(c), "k");
  EXPECT_EQ(read_api_key(*state_, c, false), "k");
  // Trimming works on Unicode white space, not only on ASCII: three bytes go at the front and two
  // at the end.
  ASSERT_TRUE(write_api_key(*state_, c, "\xE3\x80\x80sk-wide\xC2\xA0"));  // ideographic and no-break spaces
  EXPECT_EQ(scoped(c), "sk-wide");
  ASSERT_TRUE(write_stored_api_key_for(*state_, c, " k \n"));
  EXPECT_EQ(scoped(c), " k \n");
  EXPECT_EQ(read_stored_api_key_for(*state_, c), " k \n");
  ASSERT_TRUE(clear_stored_api_key_for(*state_, c));
  EXPECT_EQ(scoped(c), "");
  // Clearing a scope that is already empty succeeds as well.
  EXPECT_TRUE(clear_stored_api_key_for(*state_, c));
}

TEST_F(ApiKeyOperations, AKeyBelongsToOneScope) {
  const auto first = configuration(AiProvider::ollama, "http://127.0.0.1:11434", "local");
  ASSERT_TRUE(write_api_key(*state_, first, "sk-local"));
  for (const auto& moved : {configuration(AiProvider::ollama, "http://127.0.0.1:11435", "local"),
                            configuration(AiProvider::ollama, "http://localhost:11434", "local"),
                            configuration(AiProvider::lm_studio, "http://127.0.0.1:11434", "local"),
                            configuration(AiProvider::ollama, "http://127.0.0.1:11434", "Local")}) {
    EXPECT_EQ(read_stored_api_key_for(*state_, moved), std::nullopt) << *moved.credential_scope();
    EXPECT_EQ(read_api_key(*state_, moved, true), std::nullopt) << *moved.credential_scope();
  }
  // The same destination by https: the scheme is no part of the scope.
  EXPECT_EQ(read_stored_api_key_for(*state_, configuration(AiProvider::ollama, "https://127.0.0.1:11434", "local")),
            "sk-local");
  const auto moved = configuration(AiProvider::ollama, "http://127.0.0.1:11435", "local");
  // Moving a key takes three steps: read the old scope, write the new one, then clear the old.
  // Clearing first would lose the key if the write failed. value() throws on a store error, and
  // the dereference needs a key to be present.
  ASSERT_TRUE(write_stored_api_key_for(*state_, moved, *read_stored_api_key_for(*state_, first).value()));
  ASSERT_TRUE(clear_stored_api_key_for(*state_, first));
  EXPECT_EQ(read_api_key(*state_, moved, true), "sk-local");
  EXPECT_EQ(read_api_key(*state_, first, true), std::nullopt);
}

TEST_F(ApiKeyOperations, TheMigratedProfileTakesOverTheLegacyKeyOnce) {
  const auto c = configuration(AiProvider::open_ai, "https://api.openai.com/v1", "migrated-default");
  plant_legacy("sk-legacy");
  // The first read does the migration: it finds no scoped key, copies the legacy one into the
  // scope, removes the old entry and returns the key.
  EXPECT_EQ(read_api_key(*state_, c, true), "sk-legacy");
  EXPECT_EQ(scoped(c), "sk-legacy");
  EXPECT_EQ(test::keyring_secret("api-key"), "");
  EXPECT_EQ(read_api_key(*state_, c, true), "sk-legacy");
  // Once the key is in the scope, the read no longer needs the migration flag.
  EXPECT_EQ(read_api_key(*state_, c, false), "sk-legacy");

  // A key of its own wins, and the legacy entry then stays.
  plant_legacy("sk-older");
  EXPECT_EQ(read_api_key(*state_, c, true), "sk-legacy");
  EXPECT_EQ(test::keyring_secret("api-key"), "sk-older");
}

TEST_F(ApiKeyOperations, NoOtherReadTakesTheLegacyKey) {
  plant_legacy("sk-legacy");
  // The first row has the right id but does not allow migration. The others allow it with an id
  // that is off by a space, by case or entirely, so the id has to match exactly.
  const struct {
    std::string profile_id;
    bool migration;
  } cases[] = {{"migrated-default", false}, {"migrated-default ", true}, {" migrated-default", true},
               {"Migrated-Default", true},  {"migrated-defaulT", true},  {"default", true}};
  for (const auto& [profile_id, migration] : cases) {
    const auto c = configuration(AiProvider::open_ai, "https://api.example.com/v1", profile_id);
    EXPECT_EQ(read_api_key(*state_, c, migration), std::nullopt) << profile_id;
    EXPECT_EQ(read_stored_api_key_for(*state_, c), std::nullopt) << profile_id;
    EXPECT_EQ(scoped(c), "") << profile_id;
  }
  // Checked after the loop, so it covers the reads of all the rows.
  EXPECT_EQ(test::keyring_secret("api-key"), "sk-legacy");
}

TEST_F(ApiKeyOperations, AFailedClearOfTheLegacyKeyLeavesItInBothPlacesAndTheNextReadFindsTheScopedOne) {
  const auto state = state_with(std::make_shared<FaultyStore>(FaultyStore::Fault::clearing_the_legacy_key));
  const auto c = configuration(AiProvider::mistral, "https://api.mistral.ai/v1", "migrated-default");
  plant_legacy("sk-legacy");
  // The copy into the scope comes before the clear, so a failure in between leaves two copies and
  // not none. The read still reports the error, although the key is already stored.
  EXPECT_EQ(read_api_key(*state, c, true), unavailable);
  EXPECT_EQ(scoped(c), "sk-legacy");
  EXPECT_EQ(test::keyring_secret("api-key"), "sk-legacy");
  // The scoped key is now found first, so the clear that fails is not tried again.
  EXPECT_EQ(read_api_key(*state, c, true), "sk-legacy");
}

TEST_F(ApiKeyOperations, AStoreThatThrowsIsUnavailable) {
  const auto state = state_with(std::make_shared<FaultyStore>(FaultyStore::Fault::throwing));
  const auto c = configuration(AiProvider::open_ai, "https://api.openai.com/v1", "migrated-default");
  // All five operations are tried, since each one has to keep the exception from reaching its
  // caller.
  EXPECT_EQ(read_api_key(*state, c, true), unavailable);
  EXPECT_EQ(write_api_key(*state, c, "k"), unavailable);
  EXPECT_EQ(read_stored_api_key_for(*state, c), unavailable);
  EXPECT_EQ(clear_stored_api_key_for(*state, c), unavailable);
  EXPECT_EQ(write_stored_api_key_for(*state, c, "k"), unavailable);
}

// DBUS_SESSION_BUS_ADDRESS names a socket that does not exist: set, so that no bus is launched.
TEST(ApiKeyOperationsWithoutKeyring, EachRuleBeforeTheStoreAnswersWithoutItAndTheStoreIsUnavailable) {
  // The bus address belongs to the whole process, so this test cannot share one with the fixture's
  // tests.
  if (!test::environment_says("PELMOR_TEST_NO_KEYRING")) GTEST_SKIP() << "needs a process on a missing bus";
  const auto keyring = std::make_shared<KeyringAiCredentialStore>();
  const auto none = state_with(keyring);
  const auto with_key = state_with(keyring, {{"PELMOR_AI_API_KEY", "sk-environment"}});

  // With nothing wrong in the configuration, all five calls get as far as the store and fail
  // there. That is the contrast for the refusals in the loop.
  const auto good = configuration(AiProvider::open_ai, "https://api.openai.com/v1", "migrated-default");
  EXPECT_EQ(read_api_key(*none, good, true), unavailable);
  EXPECT_EQ(write_api_key(*none, good, "k"), unavailable);
  EXPECT_EQ(read_stored_api_key_for(*none, good), unavailable);
  EXPECT_EQ(clear_stored_api_key_for(*none, good), unavailable);
  EXPECT_EQ(write_stored_api_key_for(*none, good, "k"), unavailable);

  // Each endpoint breaks one rule and has an error code other than the store's. Plain http is
  // refused for this remote host, while the loopback addresses used with Ollama above are accepted
  // with it.
  for (const auto& [endpoint, code] :
       {std::pair{"", error_code::endpoint_invalid},
        std::pair{"ftp://api.example/", error_code::endpoint_scheme_invalid},
        std::pair{"http://api.example/", error_code::insecure_remote_endpoint},
        std::pair{"https://user@api.example/", error_code::endpoint_credentials_forbidden},
        std::pair{"https://api.example/?q", error_code::endpoint_invalid}}) {
    const std::unexpected<AiError> refused(ai_error(code));
    const auto bad = configuration(AiProvider::open_ai, endpoint, "migrated-default");
    // All five operations check the endpoint before they turn to the store, so the answer is the
    // endpoint's code and not unavailable.
    EXPECT_EQ(read_api_key(*none, bad, true), refused) << endpoint;
    EXPECT_EQ(write_api_key(*none, bad, "k"), refused) << endpoint;
    EXPECT_EQ(read_stored_api_key_for(*none, bad), refused) << endpoint;
    EXPECT_EQ(clear_stored_api_key_for(*none, bad), refused) << endpoint;
    EXPECT_EQ(write_stored_api_key_for(*none, bad, "k"), refused) << endpoint;

    // The provider and environment rules come first.
    const auto managed = configuration(AiProvider::open_ai, endpoint, "p", with_key->launch_overrides);
    // The environment key is returned without a look at the endpoint, so even an empty one does no
    // harm to this read.
    EXPECT_EQ(read_api_key(*with_key, managed, true), "sk-environment") << endpoint;
    EXPECT_EQ(write_api_key(*with_key, managed, "k"), std::unexpected(ai_error(error_code::environment_managed)));
    const auto chatgpt = configuration(AiProvider::chat_gpt, endpoint, "p");
    // The state has an environment key, but a ChatGPT configuration does not get it.
    EXPECT_EQ(read_api_key(*with_key, chatgpt, true), std::nullopt) << endpoint;
    EXPECT_EQ(read_stored_api_key_for(*with_key, chatgpt), std::nullopt) << endpoint;
    EXPECT_TRUE(clear_stored_api_key_for(*with_key, chatgpt)) << endpoint;
    EXPECT_EQ(write_api_key(*with_key, chatgpt, "k"),
              std::unexpected(ai_error(error_code::chat_gpt_configuration_invalid)));
    // The plain write is the exception: it has no provider rule, so the endpoint check is what
    // refuses it here.
    EXPECT_EQ(write_stored_api_key_for(*with_key, chatgpt, "k"), refused) << endpoint;
  }
}

}  // namespace
}  // namespace pelmor::ai
