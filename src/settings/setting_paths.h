#pragma once
// Which stored settings a change touched, by their keys from the root of the configuration file,
// for a save that writes only those (config_file.h).

#include <string>
#include <vector>

#include "settings/settings.h"

namespace pelmor::settings {

// {"leftPaneWidth"}, {"extensions", "ai", "profiles"}: each path a support::TomlPath.
using SettingPaths = std::vector<std::vector<std::string>>;

// The leaf fields whose values differ: every stored field of the root, and each field of the AI
// block on its own. The legacy fields, never written, never count.
SettingPaths changed_setting_paths(const Settings& before, const Settings& after);

}  // namespace pelmor::settings
