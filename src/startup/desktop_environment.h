#pragma once

#include <expected>
#include <string>

namespace pelmor::startup {

// detect_desktop_environment: XDG_CURRENT_DESKTOP lower-cased, whole; empty when unset or not text.
std::expected<std::string, std::string> detect_desktop_environment();

}  // namespace pelmor::startup
