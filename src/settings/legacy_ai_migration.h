#pragma once
// Earlier versions kept one AI configuration in eleven keys at the top of the settings file. When
// a file still holds any of them, their values move into `extensions.ai`: the limits and prompts
// they give replace the current ones (brought into range, a blank prompt giving the default), and
// when no profile exists yet and they name a provider, an endpoint or a model, they become the one
// profile "migrated-default", selected. The legacy fields stay in memory as read; no writer writes
// them, so the next save drops them from the file.

#include <string_view>

#include "settings/settings.h"

namespace pelmor::settings {

inline constexpr std::string_view migrated_profile_id = "migrated-default";

// Migrates what the settings' legacy fields hold. Returns whether they held anything, that is
// whether the file they came from must be saved again without its legacy keys. Running it again
// changes nothing more.
bool migrate_legacy_ai(Settings& settings);

}  // namespace pelmor::settings
