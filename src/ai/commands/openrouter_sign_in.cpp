/*
 * Signs in to OpenRouter through the browser and stores the key it yields. The selected profile is
 * checked first, then a local listener is opened, the authorisation page is shown, and the call
 * blocks until the callback brings a code. That code is traded for a key together with the
 * verifier whose challenge went into the page's address. A shared flag held for the whole call
 * admits one sign-in at a time.
 */
#include "ai/commands/openrouter_sign_in.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "ai/ai_destination.h"
#include "ai/ai_extension_state.h"
#include "ai/api/provider_exchange.h"
#include "ai/api_key_operations.h"
#include "ai/commit/commit_prompt.h"
#include "ai/providers/openrouter/open_router_extension.h"
#include "ai/providers/openrouter/open_router_replies.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/json_reply.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

constexpr std::size_t longest_message = 512;

// Cleared on every path out of the sign-in that set it.
class SignInFlag {
 public:
  // The exchange tests and sets the flag in one step, so of two calls arriving together just one
  // sees false and holds it. A separate load and store could let both in.
  explicit SignInFlag(std::atomic<bool>& flag) : flag_(flag) {
    bool expected = false;
    held_ = flag_.compare_exchange_strong(expected, true);
  }
  // A copy would also believe it holds the flag, and the first of the two to be destroyed would
  // clear it while the sign-in still runs.
  SignInFlag(const SignInFlag&) = delete;
  SignInFlag& operator=(const SignInFlag&) = delete;
  ~SignInFlag() {
    // A refused attempt must leave the flag alone, since it belongs to the sign-in still running.
    if (held_) flag_.store(false);
  }
  bool held() const { return held_; }

 private:
  std::atomic<bool>& flag_;
  bool held_ = false;
};

AiError unavailable() { return ai_error(error_code::open_router_oauth_unavailable); }

// The length is taken before trimming, so surrounding spaces count towards the limit, while a
// message of nothing but white space is refused.
bool acceptable_message(std::string_view message) {
  return message.size() <= longest_message && !support::trim_white_space(message).empty() &&
         free_of_control_characters(message, true);
}

// The code traded for a key at the official origin: the verifier proves this program asked for it.
std::expected<std::string, AiError> exchange_code(const AiRuntime& runtime, const std::string& code,
                                                  const std::string& verifier) {
  // Sends the verifier itself. Under S256 the service hashes it and compares the result with the
  // challenge it was given earlier, so a code without its verifier is of no use.
  nlohmann::ordered_json body{{"code", code}, {"code_challenge_method", "S256"}, {"code_verifier", verifier}};
  ProviderRequest request{
      .method = "POST",
      .url = std::string(openrouter_oauth::official_origin) + std::string(openrouter_oauth::key_exchange_path),
      .headers = {{"Content-Type", "application/json"}},
      .body = support::write_json_reply(body)};
  // The extension adds headers to a ProviderRequest, which is why the request is built in that
  // form first and then moved into the type the HTTP client takes.
  request = open_router_extension().add_headers(std::move(request));
  support::HttpRequest outgoing{
      .method = std::move(request.method), .url = std::move(request.url), .body = std::move(request.body)};
  for (auto& header : request.headers) outgoing.headers.push_back({std::move(header.name), std::move(header.value)});
  auto reply = read_response(*runtime.client(), std::move(outgoing), sign_in_reply_cap);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Only 200 to 299 goes on to the parser. A 302, for example, fails with "302" as its detail, and
  // the reply's body is not passed on.
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(ai_error(error_code::open_router_oauth_failed, std::to_string(reply->status)));
  }
  return openrouter::parse_openrouter_oauth_exchange(reply->body);
}

}  // namespace

// Rebuilds scheme, host and any explicit port and compares the whole string, so a different scheme
// or port fails as surely as a different host. The path is not part of the comparison.
bool openrouter_oauth_endpoint_allowed(const support::Url& endpoint) {
  if (!endpoint.host) return false;
  std::string origin = endpoint.scheme + "://" + *endpoint.host;
  if (endpoint.port) origin += ":" + std::to_string(*endpoint.port);
  return origin == openrouter_oauth::official_origin;
}

std::expected<AiConfigurationView, AiError> connect_openrouter(AiExtensionState& ai, settings::SettingsStore& store,
                                                               const AiConfigurationEvents& events,
                                                               const chatgpt::BrowserOpener& open_browser,
                                                               std::string_view callback_message,
                                                               const openrouter_oauth::CallbackWaits& waits) {
  // Taken before any check and held until this function returns, including the whole time the
  // browser is open.
  SignInFlag flag(ai.openrouter_sign_in);
  if (!flag.held()) return std::unexpected(ai_error(error_code::open_router_oauth_in_progress));

  // Kept for the whole sign-in: the key is stored with this configuration, even if the user
  // selects another profile while the browser is open.
  const auto configuration = ai.launch_overrides.resolve(store.get_settings());
  if (!configuration) return std::unexpected(configuration.error());
  if (configuration->provider != AiProvider::open_router) {
    return std::unexpected(ai_error(error_code::open_router_oauth_provider_required));
  }
  // Refused before the browser opens, so the user is not sent through a sign-in for a key that the
  // environment supplies.
  if (configuration->has_environment_api_key) return std::unexpected(ai_error(error_code::environment_managed));
  const auto endpoint = validate_endpoint(configuration->endpoint);
  if (!endpoint) return std::unexpected(endpoint.error());
  if (!openrouter_oauth_endpoint_allowed(*endpoint)) {
    return std::unexpected(ai_error(error_code::open_router_oauth_official_endpoint_required));
  }
  if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
  if (!acceptable_message(callback_message)) return std::unexpected(unavailable());

  const auto pkce = openrouter_oauth::create_pkce_pair();
  if (!pkce) return std::unexpected(pkce.error());
  const auto state = openrouter_oauth::create_state();
  if (!state) return std::unexpected(state.error());
  // Opened before the page address is built, because that address carries the listener's port, and
  // so that the listener is there when the browser comes back. The same state goes to the listener
  // and into the callback address.
  auto listener = openrouter_oauth::CallbackListener::open(*state, std::string(callback_message), waits);
  if (!listener) return std::unexpected(listener.error());
  const auto page = openrouter_oauth::authorisation_url(openrouter_oauth::callback_address(listener->port(), *state),
                                                        pkce->challenge);
  if (!page) return std::unexpected(page.error());
  // A missing opener and one that reports failure end the same way, without waiting for a callback
  // that could not come.
  if (!open_browser || !open_browser(*page)) return std::unexpected(unavailable());

  const auto code = listener->wait();
  if (!code) return std::unexpected(code.error());
  auto key = exchange_code(*ai.runtime, *code, pkce->verifier);
  if (!key) return std::unexpected(std::move(key.error()));
  // The change is announced only after the key is stored; if storing fails, the call ends without
  // an event.
  if (auto stored = write_api_key(ai, *configuration, std::move(*key)); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  emit_configuration_updated(events);
  return configuration_view(ai, store);
}

}  // namespace pelmor::ai
