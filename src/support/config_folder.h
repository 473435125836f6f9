#pragma once
// Where the application keeps its configuration: the user's configuration folder joined with the
// application identifier. Found from the environment alone, so start-up can read it before the
// toolkit starts and every later reader finds the same folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::support {

// One environment variable by name; nothing when it is not set.
using VariableLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process's own environment, read now.
std::optional<std::string> process_variable(std::string_view name);

// XDG_CONFIG_HOME when it is absolute; else ".config" below HOME when HOME is absolute; else below
// the home folder of the account (account_home, from the password database) when that is
// absolute. Nothing when none is: a relative configuration folder would depend on where the
// program was started.
std::optional<std::filesystem::path> user_config_folder(const VariableLookup& variable,
                                                        const std::optional<std::string>& account_home);

// The user's configuration folder joined with the application identifier.
std::optional<std::filesystem::path> application_config_folder(const VariableLookup& variable,
                                                               const std::optional<std::string>& account_home);

// The home folder of the account running the process, from the password database.
std::optional<std::string> account_home_folder();

// The application's configuration folder for this process: its environment and its account.
std::optional<std::filesystem::path> process_application_config_folder();

}  // namespace pelmor::support
