// AiLaunchOverrides::resolve: the environment, then the stored profile, then the provider's
// default, field by field, with the source of each value recorded as it is chosen.

#include "ai/effective_ai_configuration.h"

#include <string_view>
#include <utility>

#include "ai/ai_launch_overrides.h"
#include "ai/ai_provider_defaults.h"
#include "settings/settings.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using enum AiConfigurationSource;

// Fills one configuration, recording sources and the environment's keys in the order chosen.
class Resolution {
 public:
  // `counted` is the profile when its provider is the effective one, else none.
  Resolution(EffectiveAiConfiguration& out, const AiProfile* counted) : out_(out), counted_(counted) {}

  // Value and source must stay in step, so each choosing method calls this for the layer it takes.
  // A second call for a key would replace its source but list the key twice in
  // `environment_fields`; resolve records each key once.
  void record(std::string_view key, AiConfigurationSource source) {
    out_.sources.insert_or_assign(std::string(key), source);
    if (source == environment) out_.environment_fields.emplace_back(key);
  }

  // A profile text that counts and is not blank, trimmed.
  std::optional<std::string> profile_text(std::string AiProfile::* member) const {
    // Null here means there is no profile, or it belongs to another provider, whose texts must not
    // mix with the effective provider's values.
    if (!counted_) return std::nullopt;
    const std::string_view trimmed = support::trim_white_space(counted_->*member);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }

  // An environment value wins even when it is empty, while a blank profile text falls through to
  // the default. With no environment value and a profile text of two spaces, profile_text gives
  // none, so the fallback is returned and the source is provider_default.
  std::string choose_string(std::string_view key, const std::optional<std::string>& from_environment,
                            std::string AiProfile::* member, std::string_view fallback) {
    if (from_environment) {
      record(key, environment);
      return *from_environment;
    }
    if (auto stored = profile_text(member)) {
      record(key, stored_profile);
      return std::move(*stored);
    }
    record(key, provider_default);
    return std::string(fallback);
  }

  // A profile field that is used whenever the profile counts, blank or not.
  template <typename T>
  T choose_profile_value(std::string_view key, const std::optional<T>& from_environment, T AiProfile::* member,
                         T fallback) {
    if (from_environment) {
      record(key, environment);
      return *from_environment;
    }
    // There is no blank test: an empty header map in a profile that counts is a choice of its own
    // and is recorded as stored_profile.
    if (counted_) {
      record(key, stored_profile);
      return counted_->*member;
    }
    record(key, provider_default);
    return fallback;
  }

  // A value of the global AI settings, labelled as the stored profile's.
  template <typename T>
  T choose(std::string_view key, const std::optional<T>& from_environment, const T& stored) {
    // The settings hold a value in any case, so provider_default cannot come out of this method.
    // It does not look at `counted_` either, so these values apply whichever provider is
    // effective.
    record(key, from_environment ? environment : stored_profile);
    return from_environment ? *from_environment : stored;
  }

  // Lays an environment value over a target that must already hold its base value. When the
  // environment gives none, the target keeps that base and no source is recorded.
  template <typename T>
  void apply_environment_value(std::string_view key, const std::optional<T>& from_environment, T& target) {
    if (!from_environment) return;
    target = *from_environment;
    record(key, environment);
  }

 private:
  EffectiveAiConfiguration& out_;
  const AiProfile* counted_;
};

// The standard variable of `provider` in `variables` when it is set and blank.
std::optional<std::string> blank_variable(const std::map<AiProvider, NamedValue>& variables, AiProvider provider) {
  // The map's value is a pair of the variable's name and its text. The name is returned so that
  // the error can carry it; a provider with no entry gives none, just like one with a filled
  // entry.
  const auto found = variables.find(provider);
  if (found == variables.end() || !found->second.second.empty()) return std::nullopt;
  return found->second.first;
}

}  // namespace

// The refusals all come before the first value is chosen, so a caller gets either an error or a
// fully resolved record. After them, `counted` settles whether the profile may contribute, and the
// calls through `r` choose a value and note its source in one step.
std::expected<EffectiveAiConfiguration, AiError> AiLaunchOverrides::resolve(const settings::Settings& settings) const {
  using Failure = std::unexpected<AiError>;
  if (invalid_variable) return Failure(ai_error(error_code::invalid_environment, *invalid_variable));
  const AiExtensionSettings& ai = settings.extensions.ai;
  const AiProfile* profile = ai.selected_profile();
  const AiProvider effective = provider ? *provider : profile ? profile->provider : AiProvider::disabled;
  // ChatGPT runs on the signed-in account, so an explicit API key contradicts the provider and is
  // refused instead of being ignored.
  if (effective == AiProvider::chat_gpt && explicit_api_key) {
    return Failure(ai_error(error_code::chat_gpt_configuration_invalid));
  }
  // Only the effective provider's own variables are tested, here and for the endpoint below, so an
  // empty variable of another provider does not stop the run.
  if (auto name = blank_variable(provider_api_keys, effective)) {
    return Failure(ai_error(error_code::invalid_environment, std::move(*name)));
  }
  if (auto name = blank_variable(provider_endpoints, effective)) {
    return Failure(ai_error(error_code::invalid_environment, std::move(*name)));
  }
  // If the environment names open_router and the profile is a chat_gpt one, `effective` is
  // open_router and `counted` is null: the profile's endpoint, model and headers are passed over,
  // and those fields come from the environment or the defaults.
  const AiProfile* counted = profile && profile->provider == effective ? profile : nullptr;
  const AiProviderDefaults& defaults = provider_defaults(effective);

  EffectiveAiConfiguration out;
  // `r` writes into `out` by reference, and the order of the calls below is the order in which
  // `environment_fields` lists its keys.
  Resolution r(out, counted);
  out.enabled = r.choose("enabled", enabled, ai.enabled);
  out.provider = effective;
  // Testing `profile` instead of `counted` gives the same answer here: without a provider from the
  // environment, the effective provider is the profile's own.
  r.record("provider", provider ? environment : profile ? stored_profile : provider_default);

  // The general endpoint override goes before the variable tied to the provider. Both are recorded
  // as environment, and an empty text in the second has already been refused above.
  std::optional<std::string> environment_endpoint = endpoint;
  if (!environment_endpoint) {
    const auto found = provider_endpoints.find(effective);
    if (found != provider_endpoints.end()) environment_endpoint = found->second.second;
  }
  out.endpoint = r.choose_string("endpoint", environment_endpoint, &AiProfile::endpoint, defaults.endpoint);
  // No default model exists: when neither layer gives one, the field is empty and its source is
  // still recorded as provider_default.
  out.model = r.choose_string("model", model, &AiProfile::model, "");
  out.commit_message_model = r.choose_string("commitMessageModel", commit_model, &AiProfile::commit_message_model, "");
  out.api_style = r.choose_profile_value("apiStyle", api_style, &AiProfile::api_style, defaults.api_style);
  out.request_path = r.choose_string("requestPath", request_path, &AiProfile::request_path, defaults.request_path);
  out.models_path = r.choose_string("modelsPath", models_path, &AiProfile::models_path, defaults.models_path);
  out.auth_mode = r.choose_profile_value("authMode", auth_mode, &AiProfile::auth_mode, defaults.auth_mode);
  out.auth_header = r.choose_string("authHeader", auth_header, &AiProfile::auth_header, defaults.auth_header);
  out.max_tokens_field =
      r.choose_string("maxTokensField", max_tokens_field, &AiProfile::max_tokens_field, defaults.max_tokens_field);
  out.extra_headers = r.choose_profile_value("extraHeaders", extra_headers, &AiProfile::extra_headers, {});
  out.azure_deployment = r.choose_string("azureDeployment", azure_deployment, &AiProfile::azure_deployment, "");
  out.azure_api_version =
      r.choose_string("azureApiVersion", azure_api_version, &AiProfile::azure_api_version, default_azure_api_version);
  out.reasoning_preference = r.choose_profile_value("reasoningPreference", reasoning, &AiProfile::reasoning_preference,
                                                    AiReasoningPreference::automatic);

  // The profile's settings are copied whole before the environment is laid over them member by
  // member; the other order would lose the environment's values. If only the privacy is set there,
  // the fallbacks and price limits stay the profile's.
  if (counted) out.open_router = counted->open_router;
  r.apply_environment_value("openRouterPrivacy", openrouter_privacy, out.open_router.privacy);
  r.apply_environment_value("openRouterAllowFallbacks", openrouter_allow_fallbacks, out.open_router.allow_fallbacks);
  r.apply_environment_value("openRouterRequireParameters", openrouter_require_parameters,
                            out.open_router.require_parameters);
  r.apply_environment_value("openRouterMaxPromptPrice", openrouter_max_prompt_price, out.open_router.max_prompt_price);
  r.apply_environment_value("openRouterMaxCompletionPrice", openrouter_max_completion_price,
                            out.open_router.max_completion_price);

  // This names the selected profile even when its provider does not count, so an id here does not
  // mean that the profile's fields were used.
  out.profile_id = profile ? profile->id : "environment";
  if (counted && !counted->chat_gpt_disconnected) out.chatgpt_account_id = counted->chat_gpt_account_id;
  if (counted) out.effort_capability = counted->effort_capability;

  // The limits, prompts and exclusions from here on belong to the global AI settings, so they hold
  // without a profile too.
  out.commit_context_limit_kib =
      r.choose("commitContextLimitKib", commit_context_limit_kib, ai.commit_context_limit_kib);
  out.conflict_context_limit_kib =
      r.choose("conflictContextLimitKib", conflict_context_limit_kib, ai.conflict_context_limit_kib);
  out.commit_message_max_tokens = r.choose("commitMessageMaxTokens", commit_max_tokens, ai.commit_message_max_tokens);
  out.conflict_resolution_max_tokens =
      r.choose("conflictResolutionMaxTokens", conflict_max_tokens, ai.conflict_resolution_max_tokens);
  out.commit_message_prompt = r.choose("commitMessagePrompt", commit_prompt, ai.commit_message_prompt);
  out.conflict_resolution_prompt = r.choose("conflictResolutionPrompt", conflict_prompt, ai.conflict_resolution_prompt);
  out.include_commit_history = r.choose("includeCommitHistory", include_commit_history, ai.include_commit_history);
  out.global_exclusions = ai.global_exclusions;
  // This has to follow the provider and authentication mode, which it passes on. Only the presence
  // of a key is kept, so the record itself carries no secret.
  out.has_environment_api_key = api_key(out.provider, out.auth_mode).has_value();
  return out;
}

}  // namespace pelmor::ai
