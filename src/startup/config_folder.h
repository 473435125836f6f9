#pragma once
// Where the application keeps its configuration: the user's configuration folder joined with the
// application identifier. Read before the toolkit starts, from the environment alone.

#include <filesystem>
#include <optional>
#include <string>

#include "startup/environment.h"

namespace pelmor::startup {

// XDG_CONFIG_HOME when it is absolute; else ".config" below HOME when HOME is absolute; else below
// the home folder of the account (account_home, from the password database) when that is
// absolute. Nothing when none is: a relative configuration folder would depend on where the
// program was started.
std::optional<std::filesystem::path> user_config_folder(const Environment& environment,
                                                        const std::optional<std::string>& account_home);

// The user's configuration folder joined with the application identifier.
std::optional<std::filesystem::path> application_config_folder(const Environment& environment,
                                                               const std::optional<std::string>& account_home);

// The home folder of the account running the process, from the password database.
std::optional<std::string> account_home_folder();

}  // namespace pelmor::startup
