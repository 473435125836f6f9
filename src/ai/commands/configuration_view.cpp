/*
 * Builds the settings window's view by resolving the given settings with the launch overrides and
 * looking up what the key or account store holds. The order matters: account and key state are
 * filled in first because `usable` reads them from the view, and the checks on the resolved
 * configuration run before its strings are moved out. Problems with the account listing become
 * part of the view, while a key store that cannot be read ends the build.
 */
#include "ai/commands/configuration_view.h"

#include <algorithm>

#include "ai/ai_extension_state.h"
#include "ai/api_key_operations.h"
#include "ai/commands/chatgpt_account_lookup.h"
#include "ai/commands/configuration_checks.h"
#include "ai/commands/configuration_resolution.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/url.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// The selected profile's account as the view shows it, or why the accounts could not be listed.
void show_chatgpt_account(const AiExtensionState& ai, const AiExtensionSettings& settings, AiConfigurationView& view) {
  // Listed before the profile is looked at, so a listing error shows even when no account is
  // linked yet.
  auto listed = list_chatgpt_accounts(ai);
  if (!listed) {
    view.chat_gpt_error = std::move(listed.error());
    return;
  }
  const AiProfile* profile = settings.selected_profile();
  if (profile == nullptr || !profile->chat_gpt_account_id) return;
  const auto* account = find_chatgpt_account(*listed, *profile->chat_gpt_account_id);
  if (account == nullptr) return;
  view.chat_gpt_account = *account;
  // The account itself may still be signed in, but this profile has given up its link. Clearing
  // both flags in the view's copy keeps the account visible while `usable` no longer counts it.
  if (profile->chat_gpt_disconnected) {
    view.chat_gpt_account->signed_in = false;
    view.chat_gpt_account->plan_enabled = false;
  }
}

// An endpoint that does not parse gives false, as does "https".
bool plain_http(const std::string& endpoint) {
  const auto url = support::parse_url(endpoint);
  return url && url->scheme == "http";
}

bool usable(const AiConfigurationView& view, const EffectiveAiConfiguration& configuration) {
  // A model is demanded here, so a configuration that lacks only its model is shown as not
  // configured.
  if (!validate_effective_configuration(configuration, true)) return false;
  if (view.has_api_key || reached_without_key(configuration)) return true;
  return view.chat_gpt_account && view.chat_gpt_account->signed_in && view.chat_gpt_account->plan_enabled;
}

}  // namespace

std::expected<AiConfigurationView, AiError> configuration_view_for_settings(const AiExtensionState& ai,
                                                                            const settings::Settings& settings) {
  auto resolved = ai.launch_overrides.resolve(settings);
  if (!resolved) return Failure(std::move(resolved.error()));
  // A reference to the resolved copy, not to `settings`, so moving its members out below leaves
  // the caller's settings intact.
  EffectiveAiConfiguration& c = *resolved;
  const AiExtensionSettings& stored = settings.extensions.ai;

  AiConfigurationView view;
  if (c.provider == AiProvider::chat_gpt) show_chatgpt_account(ai, stored, view);
  if (c.provider != AiProvider::disabled && c.provider != AiProvider::chat_gpt) {
    auto key = read_api_key(ai, c, true);
    if (!key) return Failure(std::move(key.error()));
    view.has_api_key = key->has_value();
  }
  view.insecure_transport = plain_http(c.endpoint);
  // Needs `has_api_key` and the account set above, and must run before the endpoint and model are
  // moved out of `c`.
  view.configured = usable(view, c);
  // A configuration without a consent key leaves `consent_required` false. Otherwise consent is
  // needed until that exact key is among the stored destinations.
  if (auto consent = c.consent_key()) {
    view.consent_required =
        std::ranges::find(stored.consented_destinations, *consent) == stored.consented_destinations.end();
  }

  view.enabled = c.enabled;
  // The selected id and the profiles come from the stored settings, the values below from the
  // resolved configuration. With the model set by the environment, `model` can therefore differ
  // from the selected entry in `profiles`.
  view.selected_profile_id = stored.selected_profile_id;
  view.profiles = stored.profiles;
  view.provider = c.provider;
  view.endpoint = std::move(c.endpoint);
  view.model = std::move(c.model);
  view.commit_message_model = std::move(c.commit_message_model);
  view.reasoning_preference = c.reasoning_preference;
  view.effort_capability = std::move(c.effort_capability);
  view.commit_context_limit_kib = c.commit_context_limit_kib;
  view.conflict_context_limit_kib = c.conflict_context_limit_kib;
  view.commit_message_max_tokens = c.commit_message_max_tokens;
  view.conflict_resolution_max_tokens = c.conflict_resolution_max_tokens;
  view.commit_message_prompt = std::move(c.commit_message_prompt);
  view.conflict_resolution_prompt = std::move(c.conflict_resolution_prompt);
  view.include_commit_history = c.include_commit_history;
  view.credential_managed_by_environment = c.has_environment_api_key;
  view.sources = std::move(c.sources);
  view.environment_fields = std::move(c.environment_fields);
  return view;
}

std::expected<AiConfigurationView, AiError> configuration_view(const AiExtensionState& ai,
                                                               const settings::SettingsStore& store) {
  return configuration_view_for_settings(ai, store.get_settings());
}

}  // namespace pelmor::ai
