/*
 * Links ChatGPT profiles to signed-in accounts and takes the links away again. A connect runs as a
 * registered operation: under the account permit it reads the profile, signs in through the
 * account service, reads the profile again, and hands the store the new account together with the
 * link seen at the start. A disconnect takes a permit from the same lock, saves the change first,
 * then stops the profile's runs and signs out an account that is no longer in use. Both start from
 * chatgpt_profile_settings(), which returns a separate copy of the settings with the profile
 * selected.
 */
#include "ai/commands/chatgpt_account_commands.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "ai/ai_extension_state.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

// Whether a connected ChatGPT profile of `settings` still uses the account.
bool account_in_use(const settings::Settings& settings, const std::string& account_id) {
  // A disconnected profile does not count, even if it still carries the account's id.
  return std::ranges::any_of(settings.extensions.ai.profiles, [&](const AiProfile& profile) {
    return profile.provider == AiProvider::chat_gpt && !profile.chat_gpt_disconnected &&
           profile.chat_gpt_account_id == account_id;
  });
}

std::expected<std::shared_ptr<chatgpt::ChatGptAccounts>, AiError> account_service(const AiExtensionState& ai) {
  // A missing runtime is reported as network, a runtime without the service as
  // chat_gpt_storage_failed. Success proves that ai.runtime is set, which lets the callers
  // dereference it for client().
  if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
  auto accounts = ai.runtime->chatgpt_accounts();
  if (!accounts) return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  return accounts;
}

// The part of a connect that runs once the operation is registered; the caller finishes it.
std::expected<AiConfigurationView, AiError> connect_registered(AiExtensionState& ai, settings::SettingsStore& store,
                                                               const AiConfigurationEvents& events,
                                                               const chatgpt::BrowserOpener& open_browser,
                                                               const ConnectChatGptRequest& request,
                                                               const AiCancellationToken& token) {
  // Waits until the permit is free or the token is stopped; an empty permit means the cancel came
  // first. It is held until return, so a disconnect cannot slip in between sign-in and link.
  const auto permit = ai.chatgpt_account_lock.acquire(token.stop_token());
  if (!permit) return fail(error_code::operation_cancelled);

  const auto first = chatgpt_profile_settings(ai, store, request.profile_id);
  if (!first) return std::unexpected(first.error());
  const AiProfile& profile = *first->extensions.ai.selected_profile();
  // Both values are taken before the browser sign-in and given to the store with the new id, so
  // that a link changed in the meantime is not overwritten.
  const std::optional<std::string> previous_account = profile.chat_gpt_account_id;
  const bool was_disconnected = profile.chat_gpt_disconnected;

  const auto accounts = account_service(ai);
  if (!accounts) return std::unexpected(accounts.error());
  const auto account = (*accounts)->connect(*ai.runtime->client(), request.callback_message, open_browser,
                                            token.stop_token(), previous_account, request.reconsent);
  if (!account) return std::unexpected(account.error());
  // From here a failure leaves the account stored and signed in, but not linked.
  if (token.cancelled()) return fail(error_code::operation_cancelled);
  // The profile may have been removed or changed during the sign-in, and the copy in `first` would
  // not show it.
  if (const auto again = chatgpt_profile_settings(ai, store, request.profile_id); !again) {
    return std::unexpected(again.error());
  }
  const auto linked =
      store.set_ai_profile_chatgpt_account(request.profile_id, account->id, previous_account, was_disconnected);
  if (!linked) {
    // The store reports errors as text. The one text that means a cancel keeps its own code; any
    // other becomes configuration_write_failed.
    if (linked.error() == error_code::operation_cancelled.text()) return fail(error_code::operation_cancelled);
    return std::unexpected(ai_error(error_code::configuration_write_failed));
  }
  emit_configuration_updated(events);

  // `first` still holds the old link, so the settings are read once more. An error here comes
  // after the link was saved and announced.
  const auto connected = chatgpt_profile_settings(ai, store, request.profile_id);
  if (!connected) return std::unexpected(connected.error());
  return configuration_view_for_settings(ai, *connected);
}

}  // namespace

std::expected<settings::Settings, AiError> chatgpt_profile_settings(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    std::string_view profile_id) {
  settings::Settings settings = store.get_settings();
  auto& profiles = settings.extensions.ai.profiles;
  const bool found = std::ranges::any_of(profiles, [&](const AiProfile& profile) {
    return profile.id == profile_id && profile.provider == AiProvider::chat_gpt;
  });
  if (!found) return std::unexpected(ai_error(error_code::profile_not_found));
  // Callers dereference selected_profile() unchecked and rely on this id being one found above.
  // Only the copy changes, not the stored selection.
  settings.extensions.ai.selected_profile_id = std::string(profile_id);

  const auto configuration = ai.launch_overrides.resolve(settings);
  if (!configuration) return std::unexpected(configuration.error());
  if (configuration->provider != AiProvider::chat_gpt)
    return std::unexpected(ai_error(error_code::environment_managed));
  if (auto route = configuration->validate_chatgpt_route(); !route) return std::unexpected(route.error());
  return settings;
}

std::expected<AiConfigurationView, AiError> connect_chatgpt(AiExtensionState& ai, settings::SettingsStore& store,
                                                            const AiConfigurationEvents& events,
                                                            const chatgpt::BrowserOpener& open_browser,
                                                            const ConnectChatGptRequest& request) {
  const auto token = ai.operations.begin(request.operation_id);
  // When begin() fails there is nothing to finish. After that, each early return of
  // connect_registered() still reaches the one finish() below.
  if (!token) return std::unexpected(token.error());
  auto outcome = connect_registered(ai, store, events, open_browser, request, *token);
  ai.operations.finish(request.operation_id);
  return outcome;
}

std::expected<ChatGptSignOutResult, AiError> disconnect_chatgpt(AiExtensionState& ai, settings::SettingsStore& store,
                                                                const AiConfigurationEvents& events,
                                                                std::string_view profile_id) {
  const auto permit = ai.chatgpt_account_lock.acquire();
  const auto settings = chatgpt_profile_settings(ai, store, profile_id);
  if (!settings) return std::unexpected(settings.error());
  const std::optional<std::string> account_id = settings->extensions.ai.selected_profile()->chat_gpt_account_id;

  const auto saved = store.disconnect_ai_profile_chatgpt(std::string(profile_id));
  if (!saved) return std::unexpected(ai_error(error_code::configuration_write_failed));
  emit_configuration_updated(events);
  // The disconnect is already saved and announced, so an error from here on leaves the profile
  // disconnected without a completed sign-out.
  if (auto stopped = ai.operations.cancel_profile(profile_id); !stopped) return std::unexpected(stopped.error());

  // Asks the saved settings, where this profile is already disconnected and does not count itself.
  // If profiles A and B share an account, disconnecting A leaves it signed in and answers true;
  // disconnecting B afterwards goes on to sign_out().
  if (!account_id || account_in_use(*saved, *account_id)) return ChatGptSignOutResult{.revocation_confirmed = true};
  const auto accounts = account_service(ai);
  if (!accounts) return std::unexpected(accounts.error());
  const auto confirmed = (*accounts)->sign_out(*account_id, *ai.runtime->client());
  if (!confirmed) return std::unexpected(confirmed.error());
  return ChatGptSignOutResult{.revocation_confirmed = *confirmed};
}

std::expected<void, AiError> acknowledge_chatgpt_plan(const AiExtensionState& ai, const AiConfigurationEvents& events,
                                                      std::string_view account_id) {
  const auto accounts = ai.runtime ? ai.runtime->chatgpt_accounts() : nullptr;
  if (!accounts) return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  if (auto acknowledged = accounts->acknowledge_plan(account_id); !acknowledged) {
    return std::unexpected(acknowledged.error());
  }
  emit_configuration_updated(events);
  return {};
}

}  // namespace pelmor::ai
