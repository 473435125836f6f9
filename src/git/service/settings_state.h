#pragma once
// What the service holds of the settings, for its own sources only.

#include "git/service/git_service.h"
#include "settings/config_merge.h"
#include "settings/settings.h"

namespace pelmor::git {

struct GitService::SettingsState {
  Settings settings;
  SettingPaths changed_since_load;
};

}  // namespace pelmor::git
