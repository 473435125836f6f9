#pragma once
// The settings in the configuration file's TOML. Reading is forgiving about what is missing and
// strict about what is there: an absent key takes its default and an unknown one is passed over,
// but a value of the wrong kind anywhere, inside `extensions` included, fails the whole read and no
// partial record comes back. The error names the key and the value's line and column.

#include <expected>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace pelmor::settings {

support::Decoded<Settings> settings_read_toml(std::string_view text);

// The thirty stored fields in declaration order as a TOML text, `extensions` as the section
// [extensions.ai] with its maps and records as sections of their own; the legacy fields never
// appear. What the configuration file merges into itself on a save. Fails only for a number that
// TOML cannot hold (an unsigned 64-bit one above the signed range), naming its key.
std::expected<std::string, std::string> settings_write_toml(const Settings& settings);

}  // namespace pelmor::settings
