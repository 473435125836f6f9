/*
 * Decides where an AI request may go and derives the keys that consent and credentials are filed
 * under. The methods that need a host parse the configured endpoint again through
 * validate_endpoint and build their text from the parsed URL, not from the setting as typed, so a
 * bad endpoint gives the same error in each key. The ChatGPT route check stands apart: it compares
 * the settings as they are.
 */
#include "ai/ai_destination.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ai/ai_public_endpoints.h"
#include "ai/effective_ai_configuration.h"
#include "support/ascii_characters.h"
#include "support/record_description.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// The enum value indexes the table directly, so the wire names must stand in the order of the
// enumerators.
std::string_view provider_name(AiProvider provider) {
  return support::description_of<AiProvider>.wire_names[static_cast<std::size_t>(provider)];
}

// The parser writes every IPv4 host as four decimal numbers, and a domain never looks like that
// (one whose last label is a number is read as an address), so the first number decides.
bool is_loopback_ipv4(std::string_view host) {
  // 127.0.0.1.example.com has five dots and stops here; 127.0.0.example passes the count but fails
  // the next test on its letters.
  if (std::ranges::count(host, '.') != 3) return false;
  if (!std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) return false;
  return host.starts_with("127.");
}

// "host" or "host:port" of a valid endpoint.
std::expected<std::string, AiError> host_and_port(const support::Url& url) {
  if (!url.host || url.host->empty()) return Failure(ai_error(error_code::endpoint_invalid));
  std::string out = *url.host;
  // A port is written only when the parsed URL holds one.
  if (url.port) {
    out += ':';
    out += std::to_string(*url.port);
  }
  return out;
}

}  // namespace

std::expected<support::Url, AiError> validate_endpoint(std::string_view endpoint) {
  auto url = support::parse_url(support::trim_white_space(endpoint));
  if (!url) return Failure(ai_error(error_code::endpoint_invalid));
  if (url->scheme != "https" && url->scheme != "http") return Failure(ai_error(error_code::endpoint_scheme_invalid));
  if (!url->username.empty() || !url->password.empty()) {
    return Failure(ai_error(error_code::endpoint_credentials_forbidden));
  }
  // Presence alone is refused, even when the query or fragment is empty text.
  if (url->query || url->fragment) return Failure(ai_error(error_code::endpoint_invalid));
  if (!url->host || url->host->empty()) return Failure(ai_error(error_code::endpoint_invalid));
  if (url->scheme == "http" && !is_loopback(*url)) return Failure(ai_error(error_code::insecure_remote_endpoint));
  return std::move(*url);
}

bool is_loopback(const support::Url& url) {
  if (!url.host) return false;
  const std::string_view host = *url.host;
  // The IPv6 form is matched with its brackets, as the URL's host text carries them.
  return support::equals_ignoring_ascii_case(host, "localhost") || is_loopback_ipv4(host) || host == "[::1]";
}

bool EffectiveAiConfiguration::endpoint_is_loopback() const {
  // An endpoint that fails validation counts as not loopback; the error itself is dropped.
  const auto url = validate_endpoint(endpoint);
  return url && is_loopback(*url);
}

std::expected<std::string, AiError> EffectiveAiConfiguration::destination_authority() const {
  const auto url = validate_endpoint(endpoint);
  if (!url) return Failure(url.error());
  auto host = host_and_port(*url);
  if (!host) return Failure(host.error());
  return url->scheme + "://" + *host;
}

std::expected<std::string, AiError> EffectiveAiConfiguration::consent_key() const {
  auto authority = destination_authority();
  if (!authority) return Failure(authority.error());
  // Provider, scheme, host and port make up the key; a change in one of them gives a new key, a
  // change of path does not.
  return std::string(provider_name(provider)) + ":" + *authority;
}

std::expected<std::string, AiError> EffectiveAiConfiguration::credential_scope() const {
  const auto url = validate_endpoint(endpoint);
  if (!url) return Failure(url.error());
  auto host = host_and_port(*url);
  if (!host) return Failure(host.error());
  return profile_id + ":" + std::string(provider_name(provider)) + ":" + *host;
}

std::expected<void, AiError> EffectiveAiConfiguration::validate_chatgpt_route() const {
  if (provider != AiProvider::chat_gpt) return {};
  // Compared as raw text, without trimming or parsing, so even an added trailing slash on the
  // endpoint is refused.
  const bool fixed_route = endpoint == public_endpoint::open_ai && api_style == AiApiStyle::responses &&
                           request_path == "/responses" && models_path == "/models" &&
                           auth_mode == AiAuthMode::bearer && auth_header == "Authorization" && extra_headers.empty() &&
                           max_tokens_field.empty() && !has_environment_api_key;
  if (!fixed_route) return Failure(ai_error(error_code::chat_gpt_configuration_invalid));
  return {};
}

}  // namespace pelmor::ai
