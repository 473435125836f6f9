#pragma once

#include <expected>
#include <string>

#include "command_registry.h"

namespace pelmor::startup {

// detect_desktop_environment: XDG_CURRENT_DESKTOP lower-cased, whole; empty when unset or not text.
std::expected<std::string, std::string> detect_desktop_environment();

void register_desktop_environment_command(CommandRegistry& registry);

}  // namespace pelmor::startup
