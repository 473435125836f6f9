#pragma once
// Connecting a ChatGPT profile to an account signed in through the browser, disconnecting it (the
// account signed out and its refresh token revoked once no connected profile uses it), and the
// plan notice. Connect and disconnect hold the process's one account permit for their whole run.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "ai/ai_error.h"
#include "ai/chatgpt/oauth.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/configuration_view.h"
#include "settings/settings.h"
#include "support/record_description.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

struct ChatGptSignOutResult {
  // True when no revocation was needed, or the issuer confirmed it.
  bool revocation_confirmed = false;
};

constexpr auto json_description(std::type_identity<ChatGptSignOutResult>) {
  return support::record<ChatGptSignOutResult>(
      "ChatGptSignOutResult", support::field("revocationConfirmed", &ChatGptSignOutResult::revocation_confirmed));
}

// A copy of the settings with the ChatGPT profile `profile_id` selected, checked as the
// environment resolves it: "profileNotFound" (no ChatGPT profile of that id), "environmentManaged"
// (the environment forces another provider), or the resolution's and the route's errors.
std::expected<settings::Settings, AiError> chatgpt_profile_settings(const AiExtensionState& ai,
                                                                    const settings::SettingsStore& store,
                                                                    std::string_view profile_id);

struct ConnectChatGptRequest {
  std::string profile_id;
  bool reconsent = false;
  std::string callback_message;
  std::string operation_id;
};

// Registers the operation, waits for the account permit or the cancel, signs in, checks the
// profile again and links the account only if the profile's link is still what it was. The reply
// shows the connected profile selected, whichever the stored settings select.
std::expected<AiConfigurationView, AiError> connect_chatgpt(AiExtensionState& ai, settings::SettingsStore& store,
                                                            const AiConfigurationEvents& events,
                                                            const chatgpt::BrowserOpener& open_browser,
                                                            const ConnectChatGptRequest& request);

// Marks the profile disconnected, announces it, cancels the profile's runs and, when no other
// connected profile uses its account, signs the account out.
std::expected<ChatGptSignOutResult, AiError> disconnect_chatgpt(AiExtensionState& ai, settings::SettingsStore& store,
                                                                const AiConfigurationEvents& events,
                                                                std::string_view profile_id);

// "chatGptStorageFailed" without the account service; the event only on success.
std::expected<void, AiError> acknowledge_chatgpt_plan(const AiExtensionState& ai, const AiConfigurationEvents& events,
                                                      std::string_view account_id);

}  // namespace pelmor::ai
