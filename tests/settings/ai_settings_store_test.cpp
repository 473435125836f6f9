/*
 * Runs the AI operations of `SettingsStore` against a real configuration file and checks what
 * reaches memory and disk. The fixture gives each test its own store and path; `start_with` writes
 * a known state and loads it, the test calls an operation, and `stored_ai` and `file_ai` show the
 * two sides. Saving operations return the saved settings or an error, while recording usage has
 * its outcome checked only through the state it leaves. A store must be given its path by
 * `initialise_config` before it can save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "git_fixture.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;
using ai::AiEffortCapability;
using ai::AiEffortStatus;
using ai::AiProfile;
using ai::AiProvider;
using ai::AiUsageRecord;

// In seconds; thirty of these make the 2'592'000 used as the history's span.
constexpr std::uint64_t day = 86'400;

// Holds one store and the directory its file lives in, with helpers that read both sides and build
// test records.
class AiSettingsStore : public ::testing::Test {
 protected:
  // Without this call each saving operation would fail with `Config path is not initialised`.
  AiSettingsStore() { store_.initialise_config(config()); }

  fs::path config() const { return fixture_.root() / "config" / "config.toml"; }
  // Opened as binary so that comparisons are byte for byte. A file that cannot be opened gives an
  // empty string.
  std::string file_text() const {
    std::ifstream file(config(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Parses the file afresh on each call. A fatal assertion cannot be used in a function that
  // returns a value, so a failed parse is recorded and defaults are returned.
  ai::AiExtensionSettings file_ai() const {
    auto read = settings_read_toml(file_text());
    EXPECT_TRUE(read) << read.error();
    return read ? read->extensions.ai : ai::AiExtensionSettings{};
  }
  // What the store holds in memory, to be set against `file_ai`.
  ai::AiExtensionSettings stored_ai() const { return store_.get_settings().extensions.ai; }
  // Starts the store again from a file holding `ai`.
  void start_with(const ai::AiExtensionSettings& ai) {
    // Everything outside the AI block is left at its defaults. The final assertion makes sure the
    // state came through writing and loading unchanged, so later differences are due to the
    // operation under test. A fatal failure here leaves only this helper, and the calling test
    // goes on.
    Settings settings;
    settings.extensions.ai = ai;
    ASSERT_TRUE(persist(config(), settings));
    store_.initialise_config(config());
    ASSERT_EQ(stored_ai(), ai);
  }

  static AiUsageRecord usage(std::uint64_t timestamp) {
    AiUsageRecord record;
    record.timestamp = timestamp;
    record.status = "completed";
    return record;
  }
  // Fills in the models and the effort capability so that a test can tell when the store has
  // cleared them.
  static AiProfile profile(std::string id, AiProvider provider) {
    AiProfile made;
    made.id = std::move(id);
    made.provider = provider;
    made.model = "m";
    made.commit_message_model = "c";
    made.effort_capability = {AiEffortStatus::accepted, {}};
    return made;
  }
  // Keeps the stored order, so comparisons with it check order as well as content.
  static std::vector<std::uint64_t> times(const ai::AiExtensionSettings& ai) {
    std::vector<std::uint64_t> out;
    for (const auto& record : ai.usage_history) out.push_back(record.timestamp);
    return out;
  }

  // Declared before the store, so the directory is set up first and outlives it.
  test::GitFixture fixture_;
  SettingsStore store_;
};

TEST_F(AiSettingsStore, UsageHistoryKeepsThirtyDaysBeforeTheNewRecord) {
  // Here `t` is 8'640'000 and the cutoff 6'048'000.
  const std::uint64_t t = 100 * day;
  const std::uint64_t cutoff = t - 2'592'000;
  // The cutoff follows the added record's own timestamp. A record exactly at the cutoff stays and
  // one a second older goes. With 2'591'999 added, less than thirty days have passed since 0, so
  // subtracting must not wrap round and nothing is dropped. With 2'592'005 the cutoff is 5, which
  // drops 0 and keeps 5.
  const struct {
    std::vector<std::uint64_t> before;
    std::uint64_t added;
    std::vector<std::uint64_t> after;
  } cases[] = {
      {{cutoff - 1, cutoff, cutoff + 1}, t, {cutoff, cutoff + 1, t}},
      {{0, 5}, 2'591'999, {0, 5, 2'591'999}},
      {{0, 5}, 2'592'005, {5, 2'592'005}},
      // Order is the stored one, not the timestamps'.
      {{t + 10, t - 10}, t, {t + 10, t - 10, t}},
  };
  for (const auto& c : cases) {
    ai::AiExtensionSettings ai;
    for (auto each : c.before) ai.usage_history.push_back(usage(each));
    start_with(ai);
    store_.record_ai_usage(usage(c.added));
    EXPECT_EQ(times(stored_ai()), c.after) << c.added;
    EXPECT_EQ(times(file_ai()), c.after) << c.added;
  }
}

TEST_F(AiSettingsStore, UsageHistoryHoldsTheNewestThousand) {
  // The first size goes over the limit by one and the second starts well above it, which also
  // shows that loading does not trim.
  for (const std::size_t stored : {std::size_t{1000}, std::size_t{1200}}) {
    ai::AiExtensionSettings ai;
    // The timestamps are one second apart, far inside thirty days, so the age rule drops none and
    // only the count limit acts.
    for (std::size_t i = 0; i < stored; ++i) ai.usage_history.push_back(usage(10 * day + i));
    start_with(ai);
    store_.record_ai_usage(usage(10 * day + stored));
    const auto kept = times(file_ai());
    ASSERT_EQ(kept.size(), 1000u) << stored;
    // After 1200 stored records and one new one, 201 go, and the oldest left is `10 * day + 201`.
    EXPECT_EQ(kept.front(), 10 * day + stored - 999) << stored;
    EXPECT_EQ(kept.back(), 10 * day + stored) << stored;
    EXPECT_EQ(times(stored_ai()), kept);
  }
}

TEST_F(AiSettingsStore, AUsageRecordThatCannotBeSavedIsDroppedQuietly) {
  // Never given a path, so the record has nowhere to be saved and must not stay in memory either.
  SettingsStore unconfigured;
  unconfigured.record_ai_usage(usage(day));
  EXPECT_TRUE(unconfigured.get_settings().extensions.ai.usage_history.empty());

  store_.record_ai_usage(usage(day));
  const std::string broken = "[[[ not toml\n";
  // The temporary stream closes at the end of this statement, so the broken text is on disk before
  // the next call.
  std::ofstream(config(), std::ios::binary) << broken;
  store_.record_ai_usage(usage(day + 1));
  // The second record is in neither place: memory keeps the first alone, and the unreadable file
  // is not overwritten.
  EXPECT_EQ(times(stored_ai()), std::vector<std::uint64_t>{day});
  EXPECT_EQ(file_text(), broken);
}

TEST_F(AiSettingsStore, SavingAProfileSelectsItAndNeverTakesTheAccountLinkFromTheCaller) {
  // A ChatGPT profile that has an account but is marked disconnected, which is the state the later
  // saves must preserve or drop.
  auto linked = profile("gpt", AiProvider::chat_gpt);
  linked.chat_gpt_account_id = "acct-1";
  linked.chat_gpt_disconnected = true;
  ai::AiExtensionSettings ai;
  ai.profiles = {profile("a", AiProvider::open_ai), linked};
  ai.selected_profile_id = "a";
  start_with(ai);

  // New id: appended, selected, a link sent with it dropped.
  auto fresh = profile("new", AiProvider::chat_gpt);
  fresh.chat_gpt_account_id = "forged";
  fresh.chat_gpt_disconnected = true;
  auto saved = store_.save_ai_profile(true, fresh);
  ASSERT_TRUE(saved) << saved.error();
  auto stored = file_ai();
  EXPECT_TRUE(stored.enabled);
  EXPECT_EQ(stored.selected_profile_id, "new");
  ASSERT_EQ(stored.profiles.size(), 3u);
  EXPECT_EQ(stored.profiles[2].chat_gpt_account_id, std::nullopt);
  EXPECT_FALSE(stored.profiles[2].chat_gpt_disconnected);
  // The returned settings match what was written, so a caller need not read them again.
  EXPECT_EQ(saved->extensions.ai, stored);

  // ChatGPT over a disconnected ChatGPT profile: the stored link stays, the models go.
  auto again = profile("gpt", AiProvider::chat_gpt);
  again.name = "renamed";
  again.chat_gpt_account_id = "forged";
  ASSERT_TRUE(store_.save_ai_profile(false, again));
  stored = file_ai();
  EXPECT_FALSE(stored.enabled);
  // Saving with `false` switches AI off but still selects the saved profile.
  EXPECT_EQ(stored.selected_profile_id, "gpt");
  ASSERT_EQ(stored.profiles.size(), 3u);
  // Refers into `stored`, so it must not be used once `stored` is assigned again below.
  const auto& kept = stored.profiles[1];
  EXPECT_EQ(kept.name, "renamed");
  EXPECT_EQ(kept.chat_gpt_account_id, "acct-1");
  EXPECT_TRUE(kept.chat_gpt_disconnected);
  EXPECT_EQ(kept.model, "");
  EXPECT_EQ(kept.commit_message_model, "");
  EXPECT_EQ(kept.effort_capability, AiEffortCapability{});

  // Another provider under the same id drops the link.
  ASSERT_TRUE(store_.save_ai_profile(true, profile("gpt", AiProvider::claude)));
  stored = file_ai();
  EXPECT_EQ(stored.profiles[1].provider, AiProvider::claude);
  EXPECT_EQ(stored.profiles[1].chat_gpt_account_id, std::nullopt);
  EXPECT_FALSE(stored.profiles[1].chat_gpt_disconnected);
  // With the link gone, the models are kept as the caller gave them.
  EXPECT_EQ(stored.profiles[1].model, "m");
}

TEST_F(AiSettingsStore, DeletingAProfileMovesTheSelectionAndSwitchesOffWhenNoneIsLeft) {
  ai::AiExtensionSettings ai;
  ai.enabled = true;
  // Two profiles share the id `a`. Deleting by id removes both, which leaves one profile and not
  // two.
  ai.profiles = {profile("a", AiProvider::open_ai), profile("b", AiProvider::open_ai),
                 profile("a", AiProvider::claude)};
  ai.selected_profile_id = "a";
  start_with(ai);

  auto saved = store_.delete_ai_profile("a");
  ASSERT_TRUE(saved) << saved.error();
  auto stored = file_ai();
  ASSERT_EQ(stored.profiles.size(), 1u);
  // The selected profile is gone, so the selection moves to the one that remains.
  EXPECT_EQ(stored.selected_profile_id, "b");
  EXPECT_TRUE(stored.enabled);

  ASSERT_TRUE(store_.delete_ai_profile("b"));
  stored = file_ai();
  EXPECT_TRUE(stored.profiles.empty());
  EXPECT_EQ(stored.selected_profile_id, "");
  EXPECT_FALSE(stored.enabled);

  // An unknown id is no error, and AI is still switched off because the list is empty.
  ai::AiExtensionSettings none;
  none.enabled = true;
  start_with(none);
  ASSERT_TRUE(store_.delete_ai_profile("unknown"));
  EXPECT_FALSE(file_ai().enabled);
}

TEST_F(AiSettingsStore, ChatGptLinkChangesOnlyWhatTheCallerExpected) {
  auto linked = profile("gpt", AiProvider::chat_gpt);
  linked.chat_gpt_account_id = "acct-1";
  ai::AiExtensionSettings ai;
  ai.profiles = {profile("other", AiProvider::open_ai), linked};
  start_with(ai);

  // The profile `other` exists but is not a ChatGPT one, so it is reported as not found and the
  // file keeps its exact bytes.
  const std::string before = file_text();
  auto missing = store_.disconnect_ai_profile_chatgpt("other");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "profileNotFound");
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(stored_ai(), ai);

  // The last two arguments are what the caller believes is stored, the account and the
  // disconnected flag. Both must match, here `acct-1` and false, or nothing changes. The three
  // calls are wrong in turn about the account, about there being one, and about the flag.
  auto stale = store_.set_ai_profile_chatgpt_account("gpt", "acct-2", std::string("acct-0"), false);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "operationCancelled");
  EXPECT_EQ(stored_ai(), ai);
  EXPECT_EQ(file_ai(), ai);
  EXPECT_EQ(store_.set_ai_profile_chatgpt_account("gpt", "acct-2", std::nullopt, false).error(), "operationCancelled");
  EXPECT_EQ(store_.set_ai_profile_chatgpt_account("gpt", "acct-2", std::string("acct-1"), true).error(),
            "operationCancelled");

  // The same account again keeps what was found for it.
  ASSERT_TRUE(store_.set_ai_profile_chatgpt_account("gpt", "acct-1", std::string("acct-1"), false));
  EXPECT_EQ(file_ai().profiles[1], linked);

  ASSERT_TRUE(store_.disconnect_ai_profile_chatgpt("gpt"));
  // Disconnecting keeps the account id and sets the flag, but forgets the model and the
  // capability.
  auto gone = file_ai().profiles[1];
  EXPECT_TRUE(gone.chat_gpt_disconnected);
  EXPECT_EQ(gone.chat_gpt_account_id, "acct-1");
  EXPECT_EQ(gone.model, "");
  EXPECT_EQ(gone.effort_capability, AiEffortCapability{});

  // Relinking the same account after a disconnect: the models were already forgotten.
  ASSERT_TRUE(store_.save_ai_profile(false, linked));
  ASSERT_TRUE(store_.set_ai_profile_chatgpt_account("gpt", "acct-1", std::string("acct-1"), true));
  EXPECT_EQ(file_ai().profiles[1].chat_gpt_account_id, "acct-1");
  EXPECT_FALSE(file_ai().profiles[1].chat_gpt_disconnected);

  // A new account empties them.
  auto restored = linked;
  restored.chat_gpt_account_id = "acct-1";
  ASSERT_TRUE(store_.save_ai_profile(false, restored));
  // The expected flag is false again, because the relink above cleared it.
  ASSERT_TRUE(store_.set_ai_profile_chatgpt_account("gpt", "acct-9", std::string("acct-1"), false));
  const auto relinked = file_ai().profiles[1];
  EXPECT_EQ(relinked.chat_gpt_account_id, "acct-9");
  EXPECT_EQ(relinked.model, "");
  EXPECT_EQ(relinked.commit_message_model, "");
  EXPECT_EQ(relinked.effort_capability, AiEffortCapability{});
}

TEST_F(AiSettingsStore, ConsentPrivacyPoliciesAndModesAreStoredAsGiven) {
  ASSERT_TRUE(store_.grant_ai_destination_consent("https://api.example.com"));
  const std::string once = file_text();
  // With the file removed, it can only reappear if the second grant writes it. Equal text also
  // shows that the destination was not added twice.
  fs::remove(config());
  ASSERT_TRUE(store_.grant_ai_destination_consent("https://api.example.com"));
  EXPECT_EQ(file_text(), once) << "written the second time too";
  EXPECT_EQ(file_ai().consented_destinations, std::vector<std::string>{"https://api.example.com"});

  ASSERT_TRUE(store_.set_ai_privacy_settings(false, {"*.key", "secret/**"}));
  // The second list replaces the first and is neither merged nor sorted.
  ASSERT_TRUE(store_.set_ai_privacy_settings(false, {"b", "a"}));
  EXPECT_FALSE(file_ai().include_commit_history);
  EXPECT_EQ(file_ai().global_exclusions, (std::vector<std::string>{"b", "a"}));

  ai::AiRepositoryPolicy first;
  first.exclusions = {"one"};
  ai::AiRepositoryPolicy second;
  second.default_language = "  de  ";
  ASSERT_TRUE(store_.set_ai_repository_policy("/repo", first));
  ASSERT_TRUE(store_.set_ai_repository_policy("/repo", second));
  // The policy is replaced as a whole: the exclusion from `first` is gone, and the spaces around
  // the language are kept.
  EXPECT_EQ(file_ai().repository_policies, (std::map<std::string, ai::AiRepositoryPolicy>{{"/repo", second}}));

  // The length is given because the text holds NUL characters: 6 + 1 + 12 + 1 + 5 is 25. Without
  // it the string would end after `openAi`.
  const std::string nul_key = std::string("openAi\0https://x/v1\0model", 25);
  ASSERT_TRUE(store_.update_structured_output_modes({{nul_key, "jsonSchema"}, {"k", "promptOnly"}}));
  EXPECT_EQ(file_ai().structured_output_modes.at(nul_key), "jsonSchema");
  // Removing a key that is not there succeeds and leaves the others in place.
  ASSERT_TRUE(store_.remove_structured_output_mode("missing"));
  ASSERT_TRUE(store_.remove_structured_output_mode("k"));
  EXPECT_EQ(file_ai().structured_output_modes.size(), 1u);
  // The given map replaces the stored one, so an empty map clears it.
  ASSERT_TRUE(store_.update_structured_output_modes({}));
  EXPECT_TRUE(file_ai().structured_output_modes.empty());

  store_.record_ai_usage(usage(day));
  ASSERT_TRUE(store_.clear_ai_usage_history());
  EXPECT_TRUE(file_ai().usage_history.empty());
  EXPECT_EQ(file_ai(), stored_ai());
}

TEST_F(AiSettingsStore, AFailedWriteLeavesMemoryAndFileAsTheyWere) {
  ai::AiExtensionSettings ai;
  ai.profiles = {profile("gpt", AiProvider::chat_gpt)};
  ai.profiles[0].chat_gpt_account_id = "acct";
  ai.structured_output_modes = {{"k", "jsonObject"}};
  start_with(ai);
  const Settings before = store_.get_settings();
  // The array is never closed, so the file cannot be parsed before a change is applied.
  const std::string broken = "extensions = [\n";
  std::ofstream(config(), std::ios::binary) << broken;

  // The arguments fit the starting state, such as the expected account `acct`, so that the refusal
  // comes from the file and not from the operation's own checks. Add an entry here for a new
  // saving operation.
  const std::function<SavedSettings(SettingsStore&)> operations[] = {
      [&](SettingsStore& s) { return s.save_ai_profile(true, profile("x", AiProvider::open_ai)); },
      [](SettingsStore& s) { return s.delete_ai_profile("gpt"); },
      [](SettingsStore& s) { return s.clear_ai_usage_history(); },
      [](SettingsStore& s) { return s.set_ai_privacy_settings(false, {"a"}); },
      [](SettingsStore& s) { return s.set_ai_repository_policy("/r", {}); },
      [](SettingsStore& s) { return s.grant_ai_destination_consent("d"); },
      [](SettingsStore& s) { return s.disconnect_ai_profile_chatgpt("gpt"); },
      [](SettingsStore& s) { return s.set_ai_profile_chatgpt_account("gpt", "new", std::string("acct"), false); },
      [](SettingsStore& s) { return s.remove_structured_output_mode("k"); },
      [](SettingsStore& s) { return s.update_structured_output_modes({}); },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    const auto saved = operations[i](store_);
    ASSERT_FALSE(saved) << i;
    EXPECT_TRUE(saved.error().starts_with("Failed to parse config.toml: ")) << i << " " << saved.error();
    // Compared after each operation, so a change left behind is reported at the index that made
    // it.
    EXPECT_EQ(store_.get_settings(), before) << i;
    EXPECT_EQ(file_text(), broken) << i;

    // The same operation on a store without a path must fail with its own message.
    SettingsStore unconfigured;
    const auto refused = operations[i](unconfigured);
    ASSERT_FALSE(refused) << i;
    EXPECT_EQ(refused.error(), "Config path is not initialised") << i;
  }
}

TEST_F(AiSettingsStore, AiSettersNormaliseAndSaveTheWholeRecord) {
  using Get = std::function<std::uint32_t(const ai::AiExtensionSettings&)>;
  using Set = std::function<SavedSettings(SettingsStore&, std::uint32_t)>;
  const Get commit_context = [](const auto& ai) { return ai.commit_context_limit_kib; };
  const Get conflict_context = [](const auto& ai) { return ai.conflict_context_limit_kib; };
  const Get commit_tokens = [](const auto& ai) { return ai.commit_message_max_tokens; };
  const Get conflict_tokens = [](const auto& ai) { return ai.conflict_resolution_max_tokens; };
  // Pairs each setter with the getter of the field it should change. Context limits are held
  // between 8 and 1024 KiB and token limits between 1 and 65536, so 4 becomes 8, 2048 becomes 1024
  // and 70000 becomes 65536. Values inside the range, such as 24, pass unchanged.
  const struct {
    Set set;
    Get get;
    std::uint32_t given;
    std::uint32_t stored;
  } cases[] = {
      {&SettingsStore::set_ai_commit_context_limit_kib, commit_context, 0, 8},
      {&SettingsStore::set_ai_commit_context_limit_kib, commit_context, 4, 8},
      {&SettingsStore::set_ai_commit_context_limit_kib, commit_context, 24, 24},
      {&SettingsStore::set_ai_commit_context_limit_kib, commit_context, 2048, 1024},
      {&SettingsStore::set_ai_conflict_context_limit_kib, conflict_context, 7, 8},
      {&SettingsStore::set_ai_conflict_context_limit_kib, conflict_context, 1025, 1024},
      {&SettingsStore::set_ai_commit_message_max_tokens, commit_tokens, 0, 1},
      {&SettingsStore::set_ai_commit_message_max_tokens, commit_tokens, 65536, 65536},
      {&SettingsStore::set_ai_commit_message_max_tokens, commit_tokens, 70000, 65536},
      {&SettingsStore::set_ai_conflict_resolution_max_tokens, conflict_tokens, 0, 1},
      {&SettingsStore::set_ai_conflict_resolution_max_tokens, conflict_tokens, 100000, 65536},
  };
  for (const auto& c : cases) {
    const auto saved = c.set(store_, c.given);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(c.get(saved->extensions.ai), c.stored) << c.given;
    EXPECT_EQ(c.get(file_ai()), c.stored) << c.given;
  }

  // A prompt of nothing but white space counts as empty and brings back the default text; any
  // other prompt loses its outer white space.
  ASSERT_TRUE(store_.set_ai_commit_message_prompt(" \n\t \r\n "));
  EXPECT_EQ(file_ai().commit_message_prompt, ai::default_commit_message_prompt);
  ASSERT_TRUE(store_.set_ai_conflict_resolution_prompt("\n  Resolve it.  \n"));
  EXPECT_EQ(file_ai().conflict_resolution_prompt, "Resolve it.");
  ASSERT_TRUE(store_.set_ai_conflict_resolution_prompt(""));
  EXPECT_EQ(file_ai().conflict_resolution_prompt, ai::default_conflict_resolution_prompt);
}

TEST_F(AiSettingsStore, EffortCapabilityPassesOverADisconnectedChatGptProfile) {
  auto disconnected = profile("p", AiProvider::chat_gpt);
  disconnected.chat_gpt_disconnected = true;
  disconnected.effort_capability = {};
  ai::AiExtensionSettings ai;
  // Both profiles have the id `p`. The disconnected one comes first, so a search that stopped at
  // the first match would update the wrong one.
  ai.profiles = {disconnected, profile("p", AiProvider::open_ai)};
  start_with(ai);
  const AiEffortCapability unsupported{AiEffortStatus::unsupported, {}};
  ASSERT_TRUE(store_.set_ai_effort_capability("p", unsupported));
  EXPECT_EQ(file_ai().profiles[0].effort_capability, AiEffortCapability{});
  EXPECT_EQ(file_ai().profiles[1].effort_capability, unsupported);

  // Removing the file makes the write visible, since no profile matches and the settings stay the
  // same.
  fs::remove(config());
  ASSERT_TRUE(store_.set_ai_effort_capability("nobody", unsupported));
  EXPECT_TRUE(fs::exists(config())) << "written with no profile changed";
}

}  // namespace
}  // namespace pelmor::settings
