/*
 * Tests the commands that show, save and delete AI profiles and that set or clear API keys. Each
 * test builds a fixture with its own settings file and keys in memory, runs a command, and then
 * compares the returned view, the stored settings, the stored keys and the announcements. A key is
 * stored under a scope computed from the profile and the environment's overrides, so moving a
 * profile's endpoint also changes where its key is looked up. Saving and deleting touch both the
 * keys and the settings file, and the tests with a blocked file check that a failure leaves both
 * as they were.
 */
#include "ai/commands/configuration_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_runtime.h"
#include "ai/commands/api_key_commands.h"
#include "ai_commands_fixture.h"
#include "settings/settings.h"
#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;
using test::AiCommandsFixture;
using test::make_profile;
using test::one_update;

// Takes the error itself, so the caller must hold a result that failed.
std::string code_of(const AiError& error) { return std::string(error.code.text()); }

// The settings cannot be written while a folder stands where the file goes.
void block_writes(const AiCommandsFixture& f) {
  // The file has to go first, since a folder cannot be made over it. Removing a file that is not
  // there is no error, so this also works before anything was stored. Settings stored earlier can
  // still be read from the store afterwards.
  std::filesystem::remove(f.config_path());
  std::filesystem::create_directory(f.config_path());
}

// Key, name and switch are left unset, which the save takes as no change to them; a test sets the
// ones it is about.
SaveAiConfigurationRequest request_for(std::string id, AiProvider provider, std::string endpoint) {
  SaveAiConfigurationRequest r;
  r.profile_id = std::move(id);
  r.provider = provider;
  r.endpoint = std::move(endpoint);
  r.model = "m";
  return r;
}

// Starts with nothing stored, then with a local Ollama profile. The written JSON is read back to
// check both the keys and their order.
TEST(ConfigurationView, TwentyFiveKeysInOrderWithTheEffectiveValues) {
  AiCommandsFixture f;
  const auto empty = get_ai_configuration(*f.ai, f.git, std::nullopt);
  ASSERT_TRUE(empty);
  const json none = json::parse(support::write_json(*empty));
  EXPECT_EQ(none["profiles"], json::array());
  EXPECT_EQ(none["configured"], false);

  AiProfile profile = make_profile({.id = "p", .provider = AiProvider::ollama, .endpoint = "http://127.0.0.1:11434"});
  profile.chat_gpt_account_id = "acct";  // left from an earlier provider: not shown
  f.store(profile);
  const auto view = get_ai_configuration(*f.ai, f.git, std::nullopt);
  ASSERT_TRUE(view) << code_of(view.error());
  const std::string text = support::write_json(*view);
  // ordered_json keeps the keys as they stand in the text; plain json would sort them and hide a
  // changed order.
  const auto parsed = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"chatGptAccount",
                                            "chatGptError",
                                            "enabled",
                                            "selectedProfileId",
                                            "profiles",
                                            "provider",
                                            "endpoint",
                                            "model",
                                            "commitMessageModel",
                                            "reasoningPreference",
                                            "effortCapability",
                                            "commitContextLimitKib",
                                            "conflictContextLimitKib",
                                            "commitMessageMaxTokens",
                                            "conflictResolutionMaxTokens",
                                            "commitMessagePrompt",
                                            "conflictResolutionPrompt",
                                            "includeCommitHistory",
                                            "hasApiKey",
                                            "credentialManagedByEnvironment",
                                            "configured",
                                            "insecureTransport",
                                            "sources",
                                            "environmentFields",
                                            "consentRequired"}));
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(parsed["chatGptAccount"], nullptr);
  EXPECT_EQ(parsed["chatGptError"], nullptr);
  EXPECT_EQ(parsed["provider"], "Ollama");
  EXPECT_EQ(parsed["selectedProfileId"], "p");
  EXPECT_EQ(parsed["configured"], true);  // a local server without a key
  EXPECT_EQ(parsed["hasApiKey"], false);
  EXPECT_EQ(parsed["insecureTransport"], true);  // plain http, even on this machine
  EXPECT_EQ(parsed["consentRequired"], true);
  EXPECT_EQ(parsed["effortCapability"], json({{"status", "unknown"}}));
  // The names inside "sources" must come sorted, unlike the top level, which has a fixed order of
  // its own.
  std::vector<std::string> source_names;
  for (const auto& [key, value] : parsed["sources"].items()) source_names.push_back(key);
  EXPECT_TRUE(std::ranges::is_sorted(source_names));
  EXPECT_EQ(parsed["sources"]["endpoint"], "StoredProfile");
}

// The same profile is viewed without a key and with one planted in its scope, and then the store
// is made to fail.
TEST(ConfigurationView, KeysDecideConfiguredAndAnUnreadableKeyringFailsTheViewWhereKeysCount) {
  AiCommandsFixture f;
  const AiProfile open_ai = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://host/v1"});
  f.store(open_ai);
  EXPECT_FALSE(configuration_view(*f.ai, f.git)->configured);
  f.keys->plant(f.scope_of(open_ai), "k");
  const auto keyed = configuration_view(*f.ai, f.git);
  EXPECT_TRUE(keyed->configured);
  EXPECT_TRUE(keyed->has_api_key);
  EXPECT_FALSE(keyed->insecure_transport);

  // From here each call to the key store is refused. Ollama works without a key, but the view
  // still asks for one and fails; the disabled and ChatGPT profiles are shown without needing the
  // store.
  f.keys->fail_every_call = true;
  const struct {
    AiProvider provider;
    const char* endpoint;
    bool fails;
  } cases[] = {
      {AiProvider::open_ai, "https://host/v1", true},
      {AiProvider::ollama, "http://127.0.0.1:11434", true},
      {AiProvider::disabled, "", false},
      {AiProvider::chat_gpt, "", false},
  };
  for (const auto& c : cases) {
    // Reusing the id "p" replaces the profile, so the one under test is the selected one.
    f.store(make_profile({.id = "p", .provider = c.provider, .endpoint = c.endpoint}));
    const auto view = configuration_view(*f.ai, f.git);
    EXPECT_EQ(!view, c.fails) << static_cast<int>(c.provider);
    if (!view) {
      EXPECT_EQ(code_of(view.error()), "credentialStoreUnavailable");
    }
  }
  // Relies on the last case of the table, which left the ChatGPT profile stored. Its account
  // trouble is put into the view as an error value instead of failing the view; without a runtime
  // that is a storage failure.
  const auto chatgpt = configuration_view(*f.ai, f.git);
  EXPECT_EQ(write_ai_error_json(*chatgpt->chat_gpt_error), R"({"code":"chatGptStorageFailed"})");
  EXPECT_EQ(chatgpt->chat_gpt_account, std::nullopt);
  EXPECT_FALSE(chatgpt->configured);
}

TEST(GetAiConfiguration, ShowsANamedProfileSelectedWithoutStoringIt) {
  AiCommandsFixture f;
  f.store(make_profile({.id = "b", .provider = AiProvider::mistral}));
  // Stored last, "a" becomes the selection, so showing "b" differs from what the settings hold.
  f.store(make_profile({.id = "a", .provider = AiProvider::open_ai}));
  const auto named = get_ai_configuration(*f.ai, f.git, "b");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->selected_profile_id, "b");
  EXPECT_EQ(named->provider, AiProvider::mistral);
  // Asking again without an id gives "a", which shows that the earlier view did not move the
  // selection.
  EXPECT_EQ(get_ai_configuration(*f.ai, f.git, std::nullopt)->selected_profile_id, "a");
  // Ids are matched exactly here: case and blanks count, and an empty id is not read as the
  // selected profile.
  for (const char* id : {"B", " b", "b ", ""}) {
    EXPECT_EQ(code_of(get_ai_configuration(*f.ai, f.git, id).error()), "profileNotFound") << id;
  }
}

TEST(SaveAiConfiguration, RefusesBeforeChangingAnything) {
  AiCommandsFixture f;
  // A key that is given but blank is an error, not a request to keep or clear the stored one.
  auto blank_key = request_for("p", AiProvider::open_ai, "");
  blank_key.api_key = " \n";
  EXPECT_EQ(code_of(save_ai_configuration(*f.ai, f.git, f.events(), blank_key).error()), "apiKeyRequired");
  // The count includes reads, so the refusal came before the key store was asked for anything.
  EXPECT_EQ(f.keys->calls, 0);
  EXPECT_EQ(
      code_of(save_ai_configuration(*f.ai, f.git, f.events(), request_for("p", AiProvider::azure_open_ai, "")).error()),
      "endpointRequired");

  EXPECT_TRUE(f.git.get_settings().extensions.ai.profiles.empty());
  EXPECT_TRUE(f.announcements().empty());

  // The key or the paths from the environment do not take the form's fields away.
  AiCommandsFixture paths(EnvironmentPairs{{"PELMOR_AI_REQUEST_PATH", "/x"}, {"OPENAI_API_KEY", "env"}});
  // The request still succeeds although the environment sets a request path and a key, since the
  // form sends neither.
  EXPECT_TRUE(save_ai_configuration(*paths.ai, paths.git, paths.events(), request_for("p", AiProvider::open_ai, "")));
}

// While the environment decides one of the profile's fields, the form sends the environment's
// value of it: the stored profile keeps its own there, and the form's other fields are saved.
TEST(SaveAiConfiguration, KeepsTheStoredValueOfEachFieldTheEnvironmentDecidesAndSavesTheRest) {
  const struct {
    const char* variable;
    const char* value;
    // Reads the field a case is about as text, so one table can cover strings and enums. The enums
    // go through the JSON writer, which is why their expected values carry quotes.
    std::function<std::string(const AiProfile&)> field;
    std::string stored;
  } cases[] = {
      {"PELMOR_AI_MODEL", "env-model", [](const AiProfile& p) { return p.model; }, "stored-model"},
      {"PELMOR_AI_PROVIDER", "Mistral", [](const AiProfile& p) { return support::write_json(p.provider); },
       "\"OpenAi\""},
      {"PELMOR_AI_ENDPOINT", "https://env.example/v1", [](const AiProfile& p) { return p.endpoint; },
       "https://stored.example/v1"},
      {"PELMOR_AI_COMMIT_MODEL", "small", [](const AiProfile& p) { return p.commit_message_model; }, "stored-small"},
      {"PELMOR_AI_REASONING", "High", [](const AiProfile& p) { return support::write_json(p.reasoning_preference); },
       "\"Automatic\""},
  };
  for (const auto& c : cases) {
    // A fixture for each case, so one variable is in force at a time.
    AiCommandsFixture managed(EnvironmentPairs{{c.variable, c.value}});
    AiProfile stored = make_profile(
        {.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://stored.example/v1", .model = "stored-model"});
    // The stored values differ from the environment's, so a save that wrote the environment's
    // value into the profile would show.
    stored.commit_message_model = "stored-small";
    managed.store(stored);
    // What the form sends: the view's values, the environment's among them, and a new name.
    const auto view = get_ai_configuration(*managed.ai, managed.git, std::nullopt);
    ASSERT_TRUE(view) << c.variable;
    // The form is filled from the view, as a user would send it back unchanged. With
    // PELMOR_AI_MODEL set, for example, it carries "env-model", while the profile must keep
    // "stored-model".
    SaveAiConfigurationRequest r = request_for("p", view->provider, view->endpoint);
    r.model = view->model;
    r.commit_message_model = view->commit_message_model;
    r.reasoning_preference = view->reasoning_preference;
    r.profile_name = "Work";
    r.api_key = "k";
    const auto saved = save_ai_configuration(*managed.ai, managed.git, managed.events(), r);
    ASSERT_TRUE(saved) << c.variable << ": " << code_of(saved.error());
    const auto profiles = managed.git.get_settings().extensions.ai.profiles;
    ASSERT_EQ(profiles.size(), 1u) << c.variable;
    // The new name proves that the rest of the form was saved, and not simply dropped with the
    // managed field.
    EXPECT_EQ(profiles[0].name, "Work") << c.variable;
    EXPECT_EQ(c.field(profiles[0]), c.stored) << c.variable;
    EXPECT_EQ(managed.announcements(), one_update) << c.variable;
  }

  // The switch the environment decides stays as stored; a new profile keeps what the form sent.
  AiCommandsFixture switched(EnvironmentPairs{{"PELMOR_AI_ENABLED", "true"}, {"PELMOR_AI_MODEL", "env-model"}});
  // A new profile has no stored value to fall back on, so the typed model is kept even though the
  // environment decides the model in force.
  auto fresh = request_for("new", AiProvider::open_ai, "");
  fresh.enabled = true;
  fresh.model = "typed";
  ASSERT_TRUE(save_ai_configuration(*switched.ai, switched.git, switched.events(), fresh));
  const auto ai = switched.git.get_settings().extensions.ai;
  // The form asked for on and the environment says on, but the stored switch stays off, its value
  // before the save.
  EXPECT_FALSE(ai.enabled);
  ASSERT_EQ(ai.profiles.size(), 1u);
  EXPECT_EQ(ai.profiles[0].model, "typed");
}

// The first save leaves the switch unset and the second turns it off. Both select the profile they
// save.
TEST(SaveAiConfiguration, StoresSelectsAndKeepsOrSetsTheSwitch) {
  AiCommandsFixture f;
  f.store(make_profile({.id = "first", .provider = AiProvider::mistral}), true);
  auto r = request_for("second", AiProvider::open_ai, "");
  // The key is stored without the blanks around it: " sk-new\n" becomes "sk-new".
  r.api_key = " sk-new\n";
  const auto saved = save_ai_configuration(*f.ai, f.git, f.events(), r);
  ASSERT_TRUE(saved) << code_of(saved.error());
  EXPECT_EQ(f.announcements(), one_update);
  EXPECT_TRUE(saved->enabled);
  EXPECT_EQ(saved->selected_profile_id, "second");
  EXPECT_TRUE(saved->has_api_key);
  // The scope is computed from a profile made with the same id, provider and endpoint, since the
  // saved one is not at hand.
  EXPECT_EQ(f.keys->stored(f.scope_of(make_profile({.id = "second", .provider = AiProvider::open_ai}))), "sk-new");

  // With no key in the request the keys are left alone. Saving "first" again selects it and
  // updates it in place, so there are still two profiles.
  r.api_key.reset();
  r.enabled = false;
  r.profile_id = "first";
  r.provider = AiProvider::mistral;
  ASSERT_TRUE(save_ai_configuration(*f.ai, f.git, f.events(), r));
  const auto stored = f.git.get_settings().extensions.ai;
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.selected_profile_id, "first");
  EXPECT_EQ(stored.profiles.size(), 2u);
}

// The save trims the id, unlike the lookup by id in get_ai_configuration: " p1 " finds "p1" and
// does not create a second profile.
TEST(SaveAiConfiguration, AnIdWithBlanksUpdatesTheStoredProfileAndKeepsWhatTheFormCannotSet) {
  AiCommandsFixture f;
  AiProfile p1 = make_profile({.id = "p1", .provider = AiProvider::open_ai, .endpoint = "https://host/v1"});
  // The request has no field for the headers or the API version. A profile rebuilt from the form
  // alone would lose them, so the save has to start from the stored one.
  p1.extra_headers = {{"X-Team", "a"}};
  p1.azure_api_version = "kept";
  f.store(p1);
  auto r = request_for(" p1 ", AiProvider::open_ai, "https://host/v1");
  r.profile_name = "Renamed";
  ASSERT_TRUE(save_ai_configuration(*f.ai, f.git, f.events(), r));
  const auto profiles = f.git.get_settings().extensions.ai.profiles;
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].id, "p1");
  EXPECT_EQ(profiles[0].name, "Renamed");
  EXPECT_EQ(profiles[0].extra_headers, p1.extra_headers);
  EXPECT_EQ(profiles[0].azure_api_version, "kept");
}

// The endpoint is part of what makes the scope, so the new host has a scope of its own. The old
// key is removed and not carried over: a key given for one host is not sent to another.
TEST(SaveAiConfiguration, AMovedDestinationTakesTheKeyOffTheOldScope) {
  AiCommandsFixture f;
  const AiProfile old_host = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://old/v1"});
  const AiProfile new_host = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://new/v1"});
  f.store(old_host);
  f.keys->plant(f.scope_of(old_host), "old-key");
  const auto saved =
      save_ai_configuration(*f.ai, f.git, f.events(), request_for("p", AiProvider::open_ai, "https://new/v1"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(f.keys->stored(f.scope_of(old_host)), std::nullopt);
  EXPECT_FALSE(saved->has_api_key);
  EXPECT_EQ(f.keys->stored(f.scope_of(new_host)), std::nullopt);
}

// Both scopes hold a key beforehand, since the save clears the old one and overwrites the new one
// before the write fails. Each must be put back with its own value.
TEST(SaveAiConfiguration, AFailedWritePutsBothScopesKeysBackAndSaysNoMore) {
  AiCommandsFixture f;
  const AiProfile old_host = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://old/v1"});
  const AiProfile new_host = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://new/v1"});
  f.store(old_host);
  f.keys->plant(f.scope_of(old_host), "old-key");
  f.keys->plant(f.scope_of(new_host), "replaced");
  // Comes after the store and the planted keys, because the profile could not be saved once the
  // file is blocked.
  block_writes(f);
  auto r = request_for("p", AiProvider::open_ai, "https://new/v1");
  r.api_key = "sk-new";
  const auto failed = save_ai_configuration(*f.ai, f.git, f.events(), r);
  ASSERT_FALSE(failed);
  // The whole JSON is compared, so the error carries its code and no detail of the keys or the
  // file.
  EXPECT_EQ(write_ai_error_json(failed.error()), R"({"code":"configurationWriteFailed"})");
  EXPECT_EQ(f.keys->stored(f.scope_of(old_host)), "old-key");
  EXPECT_EQ(f.keys->stored(f.scope_of(new_host)), "replaced");
  // The profile still has the old endpoint, so settings and keys agree again.
  EXPECT_EQ(f.git.get_settings().extensions.ai.profiles, std::vector<AiProfile>{old_host});
  EXPECT_TRUE(f.announcements().empty());

  // Where there was no key, the one just written goes again.
  AiCommandsFixture fresh;
  // No file exists yet in this fixture; the folder is put in its place before the first save.
  block_writes(fresh);
  ASSERT_FALSE(save_ai_configuration(*fresh.ai, fresh.git, fresh.events(), r));
  EXPECT_EQ(fresh.keys->stored(fresh.scope_of(new_host)), std::nullopt);
}

// A runtime is asked for because the learned output modes are kept there as well as in the
// settings, and the delete must forget both copies.
TEST(DeleteAiProfile, RemovesProfileKeyAndLearnedModeAndMovesTheSelection) {
  AiCommandsFixture f({}, true);
  const AiProfile a = make_profile({.id = "a", .provider = AiProvider::open_ai, .endpoint = "https://a/v1"});
  // Same provider and endpoint as the other profile, so the id alone keeps the two scopes apart.
  // Deleting one must not take the other's key.
  const AiProfile b = make_profile({.id = "b", .provider = AiProvider::open_ai, .endpoint = "https://a/v1"});
  f.store(b);
  f.store(a);
  f.keys->plant(f.scope_of(a), "key-a");
  f.keys->plant(f.scope_of(b), "key-b");
  // Taken while "a" is selected, because the mode's key is computed from the configuration in
  // force.
  const EffectiveAiConfiguration selected = f.effective();
  f.ai->runtime->remember_structured_output_mode(selected, AiStructuredOutputMode::json_object);
  const std::string mode_key = *structured_output_cache_key(selected);
  // The entry "other" belongs to no profile here and has to survive the delete.
  ASSERT_TRUE(f.git.update_structured_output_modes({{mode_key, "jsonObject"}, {"other", "promptOnly"}}));

  // The id differs in case and is not found, so nothing is removed or announced.
  EXPECT_EQ(code_of(delete_ai_profile(*f.ai, f.git, f.events(), "A").error()), "profileNotFound");
  EXPECT_EQ(f.git.get_settings().extensions.ai.profiles.size(), 2u);
  EXPECT_TRUE(f.announcements().empty());

  const auto view = delete_ai_profile(*f.ai, f.git, f.events(), "a");
  ASSERT_TRUE(view) << code_of(view.error());
  EXPECT_EQ(f.announcements(), one_update);
  // Deleting the selected profile moves the selection to the one that remains.
  EXPECT_EQ(view->selected_profile_id, "b");
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), std::nullopt);
  EXPECT_EQ(f.keys->stored(f.scope_of(b)), "key-b");
  EXPECT_EQ(f.ai->runtime->structured_output_modes().count(mode_key), 0u);
  EXPECT_EQ(f.git.get_settings().extensions.ai.structured_output_modes,
            (std::map<std::string, std::string>{{"other", "promptOnly"}}));

  // With the last profile gone nothing is left to select, so the selection becomes empty and AI is
  // switched off.
  ASSERT_TRUE(delete_ai_profile(*f.ai, f.git, f.events(), "b"));
  EXPECT_FALSE(f.git.get_settings().extensions.ai.enabled);
  EXPECT_EQ(f.git.get_settings().extensions.ai.selected_profile_id, "");
}

// The environment's endpoint gives the profile a second scope besides its own, and a key may lie
// in either. The delete has to clear both.
TEST(DeleteAiProfile, ClearsTheKeyOfTheProfilesOwnScopeWhenTheEnvironmentPointsElsewhere) {
  AiCommandsFixture f(EnvironmentPairs{{"PELMOR_AI_ENDPOINT", "https://env/v1"}});
  const AiProfile own = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://own/v1"});
  const AiProfile env = make_profile({.id = "p", .provider = AiProvider::open_ai, .endpoint = "https://env/v1"});
  f.store(own);
  AiCommandsFixture plain;  // the scopes as computed without the environment
  // The first fixture would resolve this profile with the environment's endpoint and give the
  // other scope, so the plain one computes it.
  const std::string own_scope = plain.scope_of(own);
  f.keys->plant(own_scope, "own");
  f.keys->plant(f.scope_of(env), "env");
  ASSERT_TRUE(delete_ai_profile(*f.ai, f.git, f.events(), "p"));
  EXPECT_EQ(f.keys->stored(own_scope), std::nullopt);
  EXPECT_EQ(f.keys->stored(f.scope_of(env)), std::nullopt);
}

// The key is taken away before the settings are written, so a failed write must put it back;
// otherwise the profile would remain without its key.
TEST(DeleteAiProfile, AFailedWritePutsTheKeyBack) {
  AiCommandsFixture f;
  const AiProfile a = make_profile({.id = "a", .provider = AiProvider::open_ai});
  f.store(a);
  f.keys->plant(f.scope_of(a), "key-a");
  block_writes(f);
  EXPECT_EQ(code_of(delete_ai_profile(*f.ai, f.git, f.events(), "a").error()), "configurationWriteFailed");
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), "key-a");
  EXPECT_EQ(f.git.get_settings().extensions.ai.profiles.size(), 1u);
  EXPECT_TRUE(f.announcements().empty());
}

// "a" is stored last and selected, so naming "b" in the clear shows whether a command moves the
// stored selection.
TEST(ApiKeyCommands, SetTrimsAndClearNamesAProfileWithoutSelectingIt) {
  AiCommandsFixture f;
  const AiProfile a = make_profile({.id = "a", .provider = AiProvider::open_ai});
  const AiProfile b = make_profile({.id = "b", .provider = AiProvider::mistral});
  f.store(b);
  f.store(a);
  // A key of blanks alone trims to nothing and is refused without an announcement.
  EXPECT_EQ(code_of(set_ai_api_key(*f.ai, f.git, f.events(), " \t\n").error()), "apiKeyRequired");
  EXPECT_TRUE(f.announcements().empty());
  const auto set = set_ai_api_key(*f.ai, f.git, f.events(), " k\n");
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->has_api_key);
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), "k");
  EXPECT_EQ(f.announcements(), one_update);

  f.forget_announcements();
  const auto cleared = clear_ai_api_key(*f.ai, f.git, f.events(), "b");  // b has none: no fault
  ASSERT_TRUE(cleared);
  // The view answers for the profile that was named, while the stored selection below is still "a"
  // and its key is untouched.
  EXPECT_EQ(cleared->selected_profile_id, "b");
  EXPECT_EQ(f.announcements(), one_update);
  EXPECT_EQ(f.git.get_settings().extensions.ai.selected_profile_id, "a");
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), "k");
  // Without an id the clear works on the selected profile.
  ASSERT_TRUE(clear_ai_api_key(*f.ai, f.git, f.events(), std::nullopt));
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), std::nullopt);
  EXPECT_EQ(code_of(clear_ai_api_key(*f.ai, f.git, f.events(), "c").error()), "profileNotFound");
}

TEST(ApiKeyCommands, AnEnvironmentKeyOrAChatGptProfileRefuses) {
  AiCommandsFixture f(EnvironmentPairs{{"OPENAI_API_KEY", "env"}});
  const AiProfile a = make_profile({.id = "a", .provider = AiProvider::open_ai});
  f.store(a);
  // A key is stored beneath the environment's, so the refused set and clear can be seen to leave
  // it alone.
  f.keys->plant(f.scope_of(a), "stored");
  EXPECT_EQ(code_of(set_ai_api_key(*f.ai, f.git, f.events(), "k").error()), "environmentManaged");
  EXPECT_EQ(code_of(clear_ai_api_key(*f.ai, f.git, f.events(), std::nullopt).error()), "environmentManaged");
  EXPECT_EQ(f.keys->stored(f.scope_of(a)), "stored");
  EXPECT_TRUE(f.announcements().empty());

  AiCommandsFixture chatgpt;
  const AiProfile c = make_profile({.id = "c", .provider = AiProvider::chat_gpt});
  chatgpt.store(c);
  // A key can be left in the scope of a ChatGPT profile. Setting one there is refused, but
  // clearing is allowed, so the leftover can still be removed.
  chatgpt.keys->plant(chatgpt.scope_of(c), "left");
  EXPECT_EQ(code_of(set_ai_api_key(*chatgpt.ai, chatgpt.git, chatgpt.events(), "k").error()),
            "chatGptConfigurationInvalid");
  ASSERT_TRUE(clear_ai_api_key(*chatgpt.ai, chatgpt.git, chatgpt.events(), std::nullopt));
  EXPECT_EQ(chatgpt.keys->stored(chatgpt.scope_of(c)), std::nullopt);
}

}  // namespace
}  // namespace pelmor::ai
