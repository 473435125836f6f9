/*
 * Turns stored settings or an unsaved draft into a checked configuration paired with the
 * credential to send. Both paths resolve the launch overrides first and check the result, so the
 * rules apply to the values in force and not to those on file. ChatGPT configurations branch off
 * to an account check and carry an empty credential; the others go on to find a key, and
 * reached_without_key decides whether lacking one is an error. The account link can change during
 * a run, so it is compared again separately against the stored profile.
 */
#include "ai/commands/configuration_resolution.h"

#include <chrono>

#include "ai/ai_extension_state.h"
#include "ai/api_key_operations.h"
#include "ai/commands/chatgpt_account_lookup.h"
#include "ai/commands/configuration_checks.h"
#include "ai/commands/profile_from_request.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// The effective checks, and for a ChatGPT configuration its account's: a ChatGPT request then
// needs no key.
std::expected<void, AiError> check_for_use(const AiExtensionState& ai, const EffectiveAiConfiguration& configuration,
                                           bool model_required) {
  if (auto valid = validate_effective_configuration(configuration, model_required); !valid) return valid;
  if (configuration.provider == AiProvider::chat_gpt) return require_chatgpt_account(ai, configuration);
  return {};
}

}  // namespace

// The provider alone is not enough: Ollama on a loopback endpoint passes, while Ollama on another
// host needs a key unless authentication is "None". ChatGPT is not covered by the server list, so
// callers deal with it separately.
bool reached_without_key(const EffectiveAiConfiguration& configuration) {
  if (configuration.auth_mode == AiAuthMode::none) return true;
  const bool local_server = configuration.provider == AiProvider::ollama ||
                            configuration.provider == AiProvider::lm_studio ||
                            configuration.provider == AiProvider::open_ai_compatible;
  return local_server && configuration.endpoint_is_loopback();
}

std::expected<void, AiError> require_chatgpt_account(const AiExtensionState& ai,
                                                     const EffectiveAiConfiguration& configuration) {
  // A profile without a link is refused before the accounts are listed, so that case does not
  // depend on the account store.
  if (!configuration.chatgpt_account_id) return Failure(ai_error(error_code::chat_gpt_sign_in_required));
  auto listed = list_chatgpt_accounts(ai);
  if (!listed) return Failure(std::move(listed.error()));
  const auto* account = find_chatgpt_account(*listed, *configuration.chatgpt_account_id);
  // Sign-in is tested before the plan, so a signed-out account with a disabled plan reports that
  // sign-in is required.
  if (account == nullptr || !account->signed_in) return Failure(ai_error(error_code::chat_gpt_sign_in_required));
  if (!account->plan_enabled) return Failure(ai_error(error_code::chat_gpt_plan_disabled));
  return {};
}

std::expected<ResolvedAiConfiguration, AiError> configured_settings(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    AiConfigurationTask task, bool model_required) {
  auto configuration = ai.launch_overrides.resolve(store.get_settings());
  if (!configuration) return Failure(std::move(configuration.error()));
  // This must come before the check, because the model the check requires is the one that will be
  // called. A commit model of " m1 " is used as "m1"; one of only white space leaves the main
  // model in place.
  if (task == AiConfigurationTask::commit_message) {
    const std::string_view commit_model = support::trim_white_space(configuration->commit_message_model);
    if (!commit_model.empty()) configuration->model = std::string(commit_model);
  }
  if (auto usable = check_for_use(ai, *configuration, model_required); !usable)
    return Failure(std::move(usable.error()));
  if (configuration->provider == AiProvider::chat_gpt) return ResolvedAiConfiguration{std::move(*configuration), {}};
  // Returns before the key store is read, so a store that fails cannot block a provider that takes
  // no authentication.
  if (configuration->auth_mode == AiAuthMode::none) return ResolvedAiConfiguration{std::move(*configuration), {}};
  // A local server is reached without a key, but one the profile stores is sent, as the draft's
  // connection test sends it: the test and the calls it stands for must ask the same way.
  // A store that cannot be read leaves such a server keyless, as it was before any key was kept.
  auto key = read_api_key(ai, *configuration, true);
  // Covers both a failed read and a key that is absent. The two tests below separate them for
  // providers that do need a key: the first keeps the store's error, the second reports
  // notConfigured.
  if ((!key || !*key) && reached_without_key(*configuration)) {
    return ResolvedAiConfiguration{std::move(*configuration), {}};
  }
  if (!key) return Failure(std::move(key.error()));
  if (!*key) return Failure(ai_error(error_code::not_configured));
  return ResolvedAiConfiguration{std::move(*configuration), std::move(**key)};
}

std::expected<ResolvedAiConfiguration, AiError> draft_configuration(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    const SaveAiConfigurationRequest& request,
                                                                    bool model_required) {
  if (auto valid = validate_configuration(request); !valid) return Failure(std::move(valid.error()));
  settings::Settings settings = store.get_settings();
  AiExtensionSettings& stored = settings.extensions.ai;
  // The profile is finished as a value of its own before place_profile edits the settings it was
  // looked up in.
  AiProfile profile =
      profile_from_request(request, stored_profile_for(stored, request), std::chrono::system_clock::now());
  // An absent switch counts as on here, whereas a save falls back to the stored switch. This lets
  // a draft be tried while AI is switched off, which the effective check would otherwise refuse.
  place_profile(stored, request.enabled.value_or(true), std::move(profile));
  auto configuration = ai.launch_overrides.resolve(settings);
  if (!configuration) return Failure(std::move(configuration.error()));
  if (auto usable = check_for_use(ai, *configuration, model_required); !usable)
    return Failure(std::move(usable.error()));
  if (configuration->provider == AiProvider::chat_gpt) return ResolvedAiConfiguration{std::move(*configuration), {}};
  std::string credential;
  // The resolved configuration decides the order: an environment key comes first, then a non-blank
  // key from the request, then the stored one. A blank request key is passed over here, not
  // refused as in a save.
  if (configuration->has_environment_api_key) {
    credential = ai.launch_overrides.api_key(configuration->provider, configuration->auth_mode).value_or("");
  } else if (request.api_key && !support::trim_white_space(*request.api_key).empty()) {
    credential = *request.api_key;
  } else {
    auto key = read_api_key(ai, *configuration, false);
    if (!key) return Failure(std::move(key.error()));
    credential = key->value_or("");
  }
  // Each source leaves an empty string when it has nothing, so this single test covers them all.
  if (credential.empty() && !reached_without_key(*configuration))
    return Failure(ai_error(error_code::api_key_required));
  return ResolvedAiConfiguration{std::move(*configuration), std::move(credential)};
}

std::expected<void, AiError> require_unchanged_chatgpt_profile(const settings::SettingsStore& store,
                                                               const EffectiveAiConfiguration& configuration) {
  if (configuration.provider != AiProvider::chat_gpt) return {};
  // Reads the settings afresh, because the comparison is between what is stored now and what the
  // run started with.
  const settings::Settings settings = store.get_settings();
  const AiProfile* profile = find_profile(settings.extensions.ai, configuration.profile_id);
  // A deleted profile, another provider, a disconnect or a different account each count as
  // changed. A run started with account A is cancelled once the profile links to account B.
  const bool unchanged = profile != nullptr && profile->provider == AiProvider::chat_gpt &&
                         !profile->chat_gpt_disconnected &&
                         profile->chat_gpt_account_id == configuration.chatgpt_account_id;
  if (!unchanged) return Failure(ai_error(error_code::operation_cancelled));
  return {};
}

}  // namespace pelmor::ai
