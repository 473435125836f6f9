#pragma once
// Whether this installation updates itself or something else updates it: advice for the pages,
// worked out afresh on every call. The update check itself does not ask.

#include <filesystem>
#include <string_view>

#include "support/record_description.h"

namespace pelmor::update {

enum class AppUpdateChannel {
  self_managed,     // the program checks, downloads and installs its own updates
  microsoft_store,  // a store edition on another system; never the answer here
  system_managed,   // a package manager, a sandbox or an administrator updates it
};

// Where a system package marks the program as updated by the system.
inline constexpr std::string_view system_managed_marker = "/usr/share/pelmor/system-managed";

// "SystemManaged" when PELMOR_NO_UPDATER or FLATPAK_ID is set (to anything, empty included) or
// something exists at the marker path (symbolic links followed); otherwise "SelfManaged".
AppUpdateChannel app_update_channel(const std::filesystem::path& marker = system_managed_marker);

constexpr auto json_description(std::type_identity<AppUpdateChannel>) {
  using enum AppUpdateChannel;
  return support::enumeration<AppUpdateChannel>(
      {{self_managed, "SelfManaged"}, {microsoft_store, "MicrosoftStore"}, {system_managed, "SystemManaged"}});
}

}  // namespace pelmor::update
