#pragma once
// The update feed's address: how a typed address is checked, and which address a check uses. The
// address itself is the `updateEndpoint` setting.

#include <expected>
#include <string>
#include <string_view>

#include "support/url.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::update {

// The text, white space at both ends removed, as an absolute http or https URL; otherwise the
// URL parser's description of the fault, or why the text is no feed address.
std::expected<support::Url, std::string> parse_update_endpoint(std::string_view text);

// The stored address, or the default one while the setting is blank. Blanks around a stored
// address stay: parse_update_endpoint removes them.
std::string current_update_endpoint(const settings::SettingsStore& store);

}  // namespace pelmor::update
