#pragma once
// Writes the settings into the text of a configuration file so that only values change: the
// comments and blank lines, the order of keys and the keys this version does not know all stay. A
// stored key the file lacks comes in as the template writes it, with its comment lines, after the
// keys of its table; the legacy AI keys leave the root table. No file is touched here.

#include <expected>
#include <string>

#include "settings/setting_paths.h"
#include "settings/settings.h"
#include "support/toml_edit.h"

namespace pelmor::settings {

// Merges `settings` into `document`. The two maps of the AI block (and any other map of the
// record) end up holding exactly the settings' entries. With `only`, just the fields at or below
// those paths are written and nothing is removed, so every other byte stays as it is.
//
// Fails when the settings cannot be written as TOML or an edit would not read back to what it
// meant; the error says which, and the document, perhaps edited in part, is not to be written.
std::expected<void, std::string> apply_settings_to_doc(support::TomlDocument& document, const Settings& settings,
                                                       const SettingPaths* only = nullptr);

}  // namespace pelmor::settings
