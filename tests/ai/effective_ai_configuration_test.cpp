/*
 * Checks how stored settings, the chosen profile, environment variables and provider defaults are
 * merged into one configuration. Each test builds settings, passes environment pairs to the launch
 * overrides and resolves them, then looks at the values and at the source recorded for each field.
 * The provider is the pivot: its defaults fill what is blank, it decides which provider-specific
 * variables count, and taking it from the environment sets the stored profile's own fields aside.
 * The global AI settings survive that change.
 */
#include "ai/effective_ai_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_launch_overrides.h"
#include "ai/ai_public_endpoints.h"
#include "settings/settings.h"

namespace pelmor::ai {
namespace {

using enum AiConfigurationSource;

// On failure this reports the error code and returns a default configuration, so the calling test
// goes on and its later checks may fail as well.
EffectiveAiConfiguration resolved(const settings::Settings& settings, const EnvironmentPairs& environment = {}) {
  auto result = AiLaunchOverrides::from_values(environment, "/nonexistent").resolve(settings);
  EXPECT_TRUE(result.has_value()) << (result ? "" : std::string(result.error().code.text()));
  return result.value_or(EffectiveAiConfiguration{});
}

AiError failure(const settings::Settings& settings, const EnvironmentPairs& environment) {
  auto result = AiLaunchOverrides::from_values(environment, "/nonexistent").resolve(settings);
  EXPECT_FALSE(result.has_value());
  // If resolution unexpectedly succeeds, the caller gets a network error, a code that none of the
  // cases here expects, so its comparison fails too.
  return result ? AiError{.code = error_code::network} : result.error();
}

// No profile is selected explicitly. The tests that use this show that a lone profile is resolved
// all the same.
settings::Settings with_profile(AiProfile profile) {
  settings::Settings settings;
  settings.extensions.ai.profiles.push_back(std::move(profile));
  return settings;
}

AiProfile open_ai_profile() {
  AiProfile profile;
  profile.id = "work";
  profile.provider = AiProvider::open_ai;
  profile.model = "gpt-4o";
  return profile;
}

// Enabled and provider are independent: the settings can switch the feature on while the provider
// stays disabled. With no profile stored, the profile id is the fixed text "environment".
TEST(EffectiveAiConfiguration, WithoutProfileOrEnvironmentEverythingIsTheDisabledDefaultsAndTheSettings) {
  settings::Settings settings;
  settings.extensions.ai.enabled = true;
  settings.extensions.ai.commit_message_max_tokens = 900;
  settings.extensions.ai.global_exclusions = {"*.lock"};
  const EffectiveAiConfiguration c = resolved(settings);
  EXPECT_EQ(c.provider, AiProvider::disabled);
  EXPECT_EQ(c.sources.at("provider"), provider_default);
  EXPECT_TRUE(c.enabled);
  // The source says stored_profile for global settings too, although no profile exists here; it
  // means stored settings as opposed to the environment or a default.
  EXPECT_EQ(c.sources.at("enabled"), stored_profile);
  EXPECT_EQ(c.profile_id, "environment");
  EXPECT_EQ(c.endpoint, "");
  EXPECT_EQ(c.request_path, "/chat/completions");
  EXPECT_EQ(c.models_path, "/models");
  EXPECT_EQ(c.auth_header, "Authorization");
  EXPECT_EQ(c.max_tokens_field, "max_tokens");
  EXPECT_EQ(c.azure_api_version, "2024-10-21");
  EXPECT_EQ(c.commit_message_max_tokens, 900u);
  EXPECT_EQ(c.global_exclusions, std::vector<std::string>{"*.lock"});
  EXPECT_EQ(c.effort_capability, AiEffortCapability{});
  EXPECT_EQ(c.open_router, OpenRouterSettings{});
  EXPECT_FALSE(c.chatgpt_account_id);
  EXPECT_FALSE(c.has_environment_api_key);
  EXPECT_TRUE(c.environment_fields.empty());
  // Every field has a source even when nothing was set. The list is in alphabetical order because
  // that is how the sources are iterated, so a new field must be added here in its sorted place.
  const std::vector<std::string> keys = {"apiStyle",
                                         "authHeader",
                                         "authMode",
                                         "azureApiVersion",
                                         "azureDeployment",
                                         "commitContextLimitKib",
                                         "commitMessageMaxTokens",
                                         "commitMessageModel",
                                         "commitMessagePrompt",
                                         "conflictContextLimitKib",
                                         "conflictResolutionMaxTokens",
                                         "conflictResolutionPrompt",
                                         "enabled",
                                         "endpoint",
                                         "extraHeaders",
                                         "includeCommitHistory",
                                         "maxTokensField",
                                         "model",
                                         "modelsPath",
                                         "provider",
                                         "reasoningPreference",
                                         "requestPath"};
  std::vector<std::string> seen;
  for (const auto& [key, source] : c.sources) seen.push_back(key);
  EXPECT_EQ(seen, keys);
}

TEST(EffectiveAiConfiguration, EachProviderHasItsDefaults) {
  using enum AiApiStyle;
  using enum AiAuthMode;
  // Each row holds everything that differs between providers. An empty endpoint means there is no
  // default address, and an empty models path or token field likewise means the provider has none.
  // The placeholders {model} and {deployment} are still in the path after resolution, so they have
  // to be filled in later.
  const struct {
    AiProvider provider;
    std::string endpoint;
    AiApiStyle style;
    std::string request_path;
    std::string models_path;
    AiAuthMode auth_mode;
    std::string auth_header;
    std::string max_tokens_field;
  } rows[] = {
      {AiProvider::disabled, "", chat_completions, "/chat/completions", "/models", bearer, "Authorization",
       "max_tokens"},
      {AiProvider::open_ai, std::string(public_endpoint::open_ai), chat_completions, "/chat/completions", "/models",
       bearer, "Authorization", "max_completion_tokens"},
      {AiProvider::chat_gpt, std::string(public_endpoint::open_ai), responses, "/responses", "/models", bearer,
       "Authorization", ""},
      {AiProvider::claude, std::string(public_endpoint::claude), chat_completions, "/messages", "/models", header,
       "x-api-key", "max_tokens"},
      {AiProvider::bedrock, std::string(public_endpoint::bedrock), chat_completions, "/model/{model}/converse", "",
       bearer, "Authorization", "maxTokens"},
      {AiProvider::mistral, std::string(public_endpoint::mistral), chat_completions, "/chat/completions", "/models",
       bearer, "Authorization", "max_tokens"},
      {AiProvider::google_gemini, std::string(public_endpoint::google_gemini), chat_completions, "/chat/completions",
       "/models", bearer, "Authorization", "max_tokens"},
      {AiProvider::open_router, std::string(public_endpoint::open_router), chat_completions, "/chat/completions",
       "/models/user", bearer, "Authorization", "max_tokens"},
      {AiProvider::azure_open_ai, "", chat_completions, "/openai/deployments/{deployment}/chat/completions", "", header,
       "api-key", "max_completion_tokens"},
      {AiProvider::ollama, "http://127.0.0.1:11434/v1", chat_completions, "/chat/completions", "/models", bearer,
       "Authorization", "max_tokens"},
      {AiProvider::lm_studio, "http://127.0.0.1:1234/v1", chat_completions, "/chat/completions", "/models", bearer,
       "Authorization", "max_tokens"},
      {AiProvider::open_ai_compatible, "", chat_completions, "/chat/completions", "/models", bearer, "Authorization",
       "max_tokens"},
  };
  for (const auto& row : rows) {
    // No profile, so that every value is the provider's.
    AiLaunchOverrides overrides;
    // The provider is set directly on the overrides, so this test does not depend on how provider
    // names are read from the environment.
    overrides.provider = row.provider;
    const EffectiveAiConfiguration c = overrides.resolve(settings::Settings{}).value();
    // Labels a failure with the number of the enumerator, as the rows themselves carry no name.
    const std::string name = std::to_string(static_cast<int>(row.provider));
    EXPECT_EQ(c.sources.at("apiStyle"), provider_default) << name;
    EXPECT_EQ(c.endpoint, row.endpoint) << name;
    EXPECT_EQ(c.api_style, row.style) << name;
    EXPECT_EQ(c.request_path, row.request_path) << name;
    EXPECT_EQ(c.sources.at("requestPath"), provider_default) << name;
    EXPECT_EQ(c.models_path, row.models_path) << name;
    EXPECT_EQ(c.auth_mode, row.auth_mode) << name;
    EXPECT_EQ(c.auth_header, row.auth_header) << name;
    EXPECT_EQ(c.max_tokens_field, row.max_tokens_field) << name;
    EXPECT_EQ(c.azure_api_version, "2024-10-21") << name;
    EXPECT_EQ(c.model, "") << name;
    EXPECT_EQ(c.reasoning_preference, AiReasoningPreference::automatic) << name;
  }
  // Every public default is https, and the two local servers are on this machine.
  for (const auto& row : rows) {
    // Only an address with this exact loopback prefix is exempt from https, so a default pointing
    // at another host over plain http would fail.
    if (!row.endpoint.empty() && !row.endpoint.starts_with("http://127.0.0.1:")) {
      EXPECT_TRUE(row.endpoint.starts_with("https://")) << row.endpoint;
    }
  }
}

TEST(EffectiveAiConfiguration, AProviderFromTheEnvironmentSetsTheProfileAsideButNotTheGlobalSettings) {
  settings::Settings settings = with_profile(open_ai_profile());
  settings.extensions.ai.enabled = true;
  settings.extensions.ai.commit_context_limit_kib = 100;
  settings.extensions.ai.commit_message_prompt = "Write it short.";
  settings.extensions.ai.global_exclusions = {"secret/**"};
  // The recorded effort result belongs to the profile, not to the global settings, so it should go
  // away with the profile below.
  settings.extensions.ai.profiles[0].effort_capability.status = AiEffortStatus::accepted;

  const EffectiveAiConfiguration stored = resolved(settings);
  EXPECT_EQ(stored.provider, AiProvider::open_ai);
  EXPECT_EQ(stored.sources.at("provider"), stored_profile);
  // The profile gives no endpoint, so its provider's default is used and recorded as such, while
  // the model beside it is credited to the profile. Sources are kept field by field.
  EXPECT_EQ(stored.endpoint, public_endpoint::open_ai);
  EXPECT_EQ(stored.sources.at("endpoint"), provider_default);
  EXPECT_EQ(stored.model, "gpt-4o");
  EXPECT_EQ(stored.sources.at("model"), stored_profile);
  EXPECT_EQ(stored.max_tokens_field, "max_completion_tokens");
  EXPECT_EQ(stored.effort_capability.status, AiEffortStatus::accepted);

  // The model gpt-4o and the accepted effort status were stored for another provider, so both fall
  // back to their defaults. Path and authentication follow the new provider.
  const EffectiveAiConfiguration claude = resolved(settings, {{"PELMOR_AI_PROVIDER", "claude"}});
  EXPECT_EQ(claude.provider, AiProvider::claude);
  EXPECT_EQ(claude.sources.at("provider"), environment);
  EXPECT_EQ(claude.request_path, "/messages");
  EXPECT_EQ(claude.auth_mode, AiAuthMode::header);
  EXPECT_EQ(claude.auth_header, "x-api-key");
  EXPECT_EQ(claude.model, "");
  EXPECT_EQ(claude.sources.at("model"), provider_default);
  EXPECT_EQ(claude.effort_capability.status, AiEffortStatus::unknown);
  // The id still names the stored profile, although that profile's provider and model are not
  // used.
  EXPECT_EQ(claude.profile_id, "work");
  EXPECT_TRUE(claude.enabled);
  EXPECT_EQ(claude.commit_context_limit_kib, 100u);
  EXPECT_EQ(claude.commit_message_prompt, "Write it short.");
  EXPECT_EQ(claude.sources.at("commitMessagePrompt"), stored_profile);
  EXPECT_EQ(claude.global_exclusions, std::vector<std::string>{"secret/**"});
}

TEST(EffectiveAiConfiguration, AProfileTextCountsTrimmedAndABlankOneIsTheDefault) {
  AiProfile profile = open_ai_profile();
  // The last character is U+3000, the ideographic space, so trimming has to know Unicode white
  // space and not only the ASCII kind.
  profile.model = " \t\u3000";
  profile.commit_message_model = "  gpt-4o-mini ";
  // Only the ends are trimmed; the address is otherwise kept as written in the profile.
  profile.endpoint = " https://proxy.example/v1 ";
  const EffectiveAiConfiguration c = resolved(with_profile(profile));
  EXPECT_EQ(c.model, "");
  EXPECT_EQ(c.sources.at("model"), provider_default);
  EXPECT_EQ(c.commit_message_model, "gpt-4o-mini");
  EXPECT_EQ(c.sources.at("commitMessageModel"), stored_profile);
  EXPECT_EQ(c.endpoint, "https://proxy.example/v1");
}

TEST(EffectiveAiConfiguration, TheEndpointComesFromOurVariableBeforeTheProvidersOwn) {
  const settings::Settings settings = with_profile(open_ai_profile());
  // The provider's own variable is listed first, so the result shows that precedence and not
  // position decides.
  const EffectiveAiConfiguration both = resolved(
      settings, {{"OPENAI_BASE_URL", "https://base.example/v1"}, {"PELMOR_AI_ENDPOINT", "https://ours.example/v1"}});
  EXPECT_EQ(both.endpoint, "https://ours.example/v1");
  const EffectiveAiConfiguration standard = resolved(settings, {{"OPENAI_BASE_URL", "https://base.example/v1"}});
  EXPECT_EQ(standard.endpoint, "https://base.example/v1");
  // Whichever variable supplied the value, the field is reported once and under the same name.
  for (const auto& c : {both, standard}) {
    EXPECT_EQ(c.sources.at("endpoint"), environment);
    EXPECT_EQ(c.environment_fields, std::vector<std::string>{"endpoint"});
  }
}

TEST(EffectiveAiConfiguration, HeadersFromTheEnvironmentReplaceTheProfilesWhole) {
  AiProfile profile = open_ai_profile();
  profile.extra_headers = {{"X-Profile", "1"}, {"X-Both", "profile"}};
  // The maps are not merged: X-Profile disappears although the environment says nothing about it.
  const EffectiveAiConfiguration replaced =
      resolved(with_profile(profile), {{"PELMOR_AI_EXTRA_HEADERS_JSON", R"({"X-Both":"environment"})"}});
  EXPECT_EQ(replaced.extra_headers, (std::map<std::string, std::string>{{"X-Both", "environment"}}));
  EXPECT_EQ(replaced.sources.at("extraHeaders"), environment);

  profile.extra_headers.clear();
  const EffectiveAiConfiguration empty = resolved(with_profile(profile));
  EXPECT_TRUE(empty.extra_headers.empty());
  // An empty header map still counts as stored, unlike a blank model, which is credited to the
  // provider's defaults.
  EXPECT_EQ(empty.sources.at("extraHeaders"), stored_profile);
}

TEST(EffectiveAiConfiguration, OpenRouterMembersFromTheEnvironmentApplyWhateverTheProvider) {
  AiProfile profile = open_ai_profile();
  profile.open_router.max_prompt_price = "0.5";
  // These settings are merged member by member, in contrast to the headers: privacy comes from the
  // environment while the price limit of the profile stays. The provider is OpenAI throughout, so
  // the variable is not tied to OpenRouter being selected.
  const EffectiveAiConfiguration set =
      resolved(with_profile(profile), {{"PELMOR_AI_OPENROUTER_PRIVACY", "account_default"}});
  EXPECT_EQ(set.open_router.privacy, OpenRouterPrivacy::account_default);
  EXPECT_EQ(set.open_router.max_prompt_price, "0.5");
  EXPECT_EQ(set.sources.at("openRouterPrivacy"), environment);
  EXPECT_EQ(set.environment_fields, std::vector<std::string>{"openRouterPrivacy"});

  // The environment's member adds its own source and leaves every other field's as it was.
  const EffectiveAiConfiguration unset = resolved(with_profile(profile));
  // This source exists only when the variable is set, which is why the list of keys in the first
  // test does not include it.
  EXPECT_FALSE(unset.sources.contains("openRouterPrivacy"));
  auto others = set.sources;
  others.erase("openRouterPrivacy");
  EXPECT_EQ(others, unset.sources);
  EXPECT_EQ(unset.open_router.privacy, OpenRouterPrivacy::no_data_collection);
}

TEST(EffectiveAiConfiguration, FailuresComeInTheirOrderAndOnlyForTheEffectiveProvider) {
  AiProfile chat_gpt;
  chat_gpt.provider = AiProvider::chat_gpt;
  const settings::Settings chat_gpt_settings = with_profile(chat_gpt);
  const settings::Settings open_ai_settings = with_profile(open_ai_profile());
  // The settings are held by reference, so the two objects above must outlive the table.
  const struct {
    const settings::Settings& settings;
    EnvironmentPairs environment;
    AiErrorCode code;
    std::optional<std::string> detail;
  } cases[] = {
      {chat_gpt_settings,
       {{"PELMOR_AI_API_KEY", "k"}, {"PELMOR_AI_MODEL", " "}},
       error_code::invalid_environment,
       "PELMOR_AI_MODEL"},
      {chat_gpt_settings, {{"PELMOR_AI_API_KEY", "k"}}, error_code::chat_gpt_configuration_invalid, std::nullopt},
      {open_ai_settings,
       {{"PELMOR_AI_PROVIDER", "chatgpt"}, {"PELMOR_AI_API_KEY", "k"}},
       error_code::chat_gpt_configuration_invalid,
       std::nullopt},
      {open_ai_settings, {{"OPENAI_API_KEY", "  "}}, error_code::invalid_environment, "OPENAI_API_KEY"},
      {open_ai_settings, {{"OPENAI_BASE_URL", " "}}, error_code::invalid_environment, "OPENAI_BASE_URL"},
      {open_ai_settings,
       {{"OPENAI_BASE_URL", " "}, {"OPENAI_API_KEY", " "}},
       error_code::invalid_environment,
       "OPENAI_API_KEY"},
  };
  for (const auto& c : cases) {
    const AiError error = failure(c.settings, c.environment);
    EXPECT_EQ(error.code, c.code) << c.environment.front().first;
    EXPECT_EQ(error.detail, c.detail) << c.environment.front().first;
    // The size field belongs to other errors and must stay empty for configuration failures.
    EXPECT_FALSE(error.context_size_kib);
  }
  // The same blank OPENAI_API_KEY that fails above is ignored once the effective provider is
  // Claude, so a stray variable for another provider can't block resolution.
  EXPECT_EQ(resolved(open_ai_settings, {{"OPENAI_API_KEY", " "}, {"PELMOR_AI_PROVIDER", "claude"}}).provider,
            AiProvider::claude);
}

TEST(EffectiveAiConfiguration, EnvironmentFieldsFollowTheOrderOfResolution) {
  const settings::Settings settings = with_profile(open_ai_profile());
  // The model is given first but reported second: the list follows the order in which fields are
  // resolved, not the order of the environment.
  EXPECT_EQ(resolved(settings, {{"PELMOR_AI_MODEL", "m"}, {"PELMOR_AI_ENABLED", "1"}}).environment_fields,
            (std::vector<std::string>{"enabled", "model"}));
  const EffectiveAiConfiguration all = resolved(settings, {{"PELMOR_AI_MODEL", "m"},
                                                           {"PELMOR_AI_INCLUDE_COMMIT_HISTORY", "no"},
                                                           {"PELMOR_AI_PROVIDER", "mistral"},
                                                           {"PELMOR_AI_ENABLED", "1"}});
  // Four variables in mixed order come out as enabled, provider, model, includeCommitHistory. Code
  // that compares this list can rely on that order.
  EXPECT_EQ(all.environment_fields, (std::vector<std::string>{"enabled", "provider", "model", "includeCommitHistory"}));
  EXPECT_FALSE(all.include_commit_history);
}

TEST(EffectiveAiConfiguration, TheChatGptAccountAndTheEnvironmentKeyFollowTheProfileAndTheProvider) {
  AiProfile chat_gpt;
  chat_gpt.provider = AiProvider::chat_gpt;
  chat_gpt.chat_gpt_account_id = "account-1";
  EXPECT_EQ(resolved(with_profile(chat_gpt)).chatgpt_account_id, "account-1");
  // Disconnecting hides the account id from the result even though the profile still stores it.
  chat_gpt.chat_gpt_disconnected = true;
  EXPECT_FALSE(resolved(with_profile(chat_gpt)).chatgpt_account_id);
  // OPENAI_API_KEY is not counted as a key for ChatGPT, and it is no error either, whereas
  // PELMOR_AI_API_KEY with the same provider is refused in the failure cases above.
  EXPECT_FALSE(resolved(with_profile(chat_gpt), {{"OPENAI_API_KEY", "sk"}}).has_environment_api_key);

  EXPECT_TRUE(resolved(with_profile(open_ai_profile()), {{"OPENAI_API_KEY", "sk"}}).has_environment_api_key);
  // A key for another provider is not counted, so the flag says whether the effective provider can
  // use what the environment holds.
  EXPECT_FALSE(resolved(with_profile(open_ai_profile()), {{"ANTHROPIC_API_KEY", "sk"}}).has_environment_api_key);

  AiProfile bedrock;
  bedrock.provider = AiProvider::bedrock;
  // With signed AWS requests the access key id and the secret together take the place of a single
  // API key, and the flag is set for that pair.
  bedrock.auth_mode = AiAuthMode::aws_sig_v4;
  const EnvironmentPairs aws = {{"AWS_ACCESS_KEY_ID", "AKIA"}, {"AWS_SECRET_ACCESS_KEY", "secret"}};
  EXPECT_TRUE(resolved(with_profile(bedrock), aws).has_environment_api_key);
  EXPECT_FALSE(resolved(with_profile(bedrock)).has_environment_api_key);
}

TEST(EffectiveAiConfiguration, TheSelectedProfileIsTheOneResolved) {
  settings::Settings settings = with_profile(open_ai_profile());
  AiProfile azure;
  azure.id = "azure";
  azure.provider = AiProvider::azure_open_ai;
  azure.azure_deployment = "d1";
  settings.extensions.ai.profiles.push_back(azure);
  // The selected profile is the second in the list, so falling back to the first one would give
  // the id "work" and fail.
  settings.extensions.ai.selected_profile_id = "azure";
  const EffectiveAiConfiguration c = resolved(settings);
  EXPECT_EQ(c.profile_id, "azure");
  EXPECT_EQ(c.azure_deployment, "d1");
  EXPECT_EQ(c.azure_api_version, "2024-10-21");
  // The deployment comes from the profile, but the profile sets no API version, so that one field
  // is filled and credited as a default.
  EXPECT_EQ(c.sources.at("azureApiVersion"), provider_default);
}

}  // namespace
}  // namespace pelmor::ai
