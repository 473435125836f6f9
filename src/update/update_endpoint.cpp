/*
 * Checks a typed feed address and picks the one in use; a stored address is handed back unparsed,
 * so a malformed one shows up only when it is parsed.
 */
#include "update/update_endpoint.h"

#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::update {

std::expected<support::Url, std::string> parse_update_endpoint(std::string_view text) {
  const std::string_view trimmed = support::trim_white_space(text);
  // Blank text is caught before parsing, so the user gets a message naming the default address
  // instead of the parser's description of a fault.
  if (trimmed.empty()) {
    return std::unexpected("Update feed URL cannot be empty. The default is " +
                           std::string(settings::default_update_endpoint) + ".");
  }
  auto url = support::parse_url(trimmed);
  if (!url) return url;
  if (url->scheme != "http" && url->scheme != "https") {
    return std::unexpected("Update feed URL must use http or https, got " + url->scheme + ".");
  }
  return url;
}

std::string current_update_endpoint(const settings::SettingsStore& store) {
  std::string stored = store.get_settings().update_endpoint;
  if (support::trim_white_space(stored).empty()) return std::string(settings::default_update_endpoint);
  return stored;
}

}  // namespace pelmor::update
