#pragma once
// The user's global Git configuration as the settings window reads and changes it: one key at a
// time, always through `git config --global`, nothing kept here. Failures are texts for the page:
// git's own trimmed standard error, a fixed text naming the key when git said nothing, or this
// program's text when git could not run. Key and value reach git after "--end-of-options", each
// as one argument, so a value such as "--unset" or "--file=/x" is stored as that text.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "git/records/operation_results.h"

namespace pelmor::git {

// The value trimmed of white space, or none when the key is not set or its value is blank.
std::expected<std::optional<std::string>, std::string> git_config_global_get(std::string_view key);

// Sets `key` to `value` as given (callers trim it).
std::expected<void, std::string> git_config_global_set(std::string_view key, std::string_view value);

// Clears `key`; a key that is not set is cleared already. A key with several values is refused
// with git's text, as git keeps them all.
std::expected<void, std::string> git_config_global_unset(std::string_view key);

// The reply of a setter of the global configuration: `message`, no output, no repository.
OperationResult global_config_reply(std::string message);

// Sets `key` to the trimmed `value` ("Set git global <key>=<value>"), or clears it when that is
// empty and answers `cleared_message`.
std::expected<OperationResult, std::string> set_optional_global_config(std::string_view key, std::string_view value,
                                                                       std::string_view cleared_message);

// The trimmed value when it equals one of `allowed` exactly (letter case included), else
// "Invalid <name>: <value>".
std::expected<std::string, std::string> validate_config_choice(std::string_view value,
                                                               std::span<const std::string_view> allowed,
                                                               std::string_view name);

// "Cleared <key> from global git config".
std::string cleared_message(std::string_view key);

}  // namespace pelmor::git
