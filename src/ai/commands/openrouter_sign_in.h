#pragma once
// The OpenRouter sign-in of the selected profile: a key obtained through the system browser and
// stored exactly as a typed key is. One runs at a time in the process.

#include <expected>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/chatgpt/oauth.h"
#include "ai/commands/configuration_events.h"
#include "ai/commands/configuration_view.h"
#include "ai/providers/openrouter/openrouter_oauth.h"
#include "support/url.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// True when the URL's origin (scheme, host, and the port where it is not the scheme's default) is
// OpenRouter's official one; the path does not matter.
bool openrouter_oauth_endpoint_allowed(const support::Url& endpoint);

// Waits up to two minutes for the browser. The key exchange goes to OpenRouter's official origin
// with the runtime's client; the code, the verifier and the key appear in no error.
// "openRouterOAuthInProgress" while another sign-in runs, which it leaves undisturbed.
std::expected<AiConfigurationView, AiError> connect_openrouter(AiExtensionState& ai, settings::SettingsStore& store,
                                                               const AiConfigurationEvents& events,
                                                               const chatgpt::BrowserOpener& open_browser,
                                                               std::string_view callback_message,
                                                               const openrouter_oauth::CallbackWaits& waits = {});

}  // namespace pelmor::ai
