#include "update/update_channel.h"

#include <cstdlib>
#include <system_error>

namespace pelmor::update {

AppUpdateChannel app_update_channel(const std::filesystem::path& marker) {
  if (std::getenv("PELMOR_NO_UPDATER") != nullptr) return AppUpdateChannel::system_managed;
  if (std::getenv("FLATPAK_ID") != nullptr) return AppUpdateChannel::system_managed;
  // A marker that cannot be looked at (dangling link, no search permission) counts as absent.
  std::error_code error;
  const auto status = std::filesystem::status(marker, error);
  if (!error && std::filesystem::exists(status)) return AppUpdateChannel::system_managed;
  return AppUpdateChannel::self_managed;
}

}  // namespace pelmor::update
