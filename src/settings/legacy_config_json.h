#pragma once
// The settings in the legacy `config.json` of earlier versions, read once to carry them into the
// configuration file: one object with the keys of the configuration file, or an array of up to 41
// values in the record's declaration order. The same lenient rules as the TOML reader hold; the
// text itself is read strictly (support/strict_json.h), so a key given twice, text after the value or
// nesting deeper than 128 levels fails the whole read; only in the maps of the AI block (in the
// object forms) does the later of two equal keys win.

#include <string_view>

#include "settings/settings.h"

namespace pelmor::settings {

support::Decoded<Settings> settings_read_legacy_json(std::string_view text);

}  // namespace pelmor::settings
