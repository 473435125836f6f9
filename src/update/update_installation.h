#pragma once
// Installing the update the feed offers: the feed is asked again, the offer must still be the
// version the user saw, its package must answer, and the package is downloaded with progress,
// verified against its signature and handed to the installer. One installation runs at a time in
// the process; the program goes on running its own version until it is started again.

#include <expected>
#include <optional>
#include <string>

#include "update/package_download.h"
#include "update/package_installer.h"
#include "update/update_check.h"
#include "update/update_download_event.h"

namespace pelmor::update {

struct UpdateInstallation {
  Updater updater;
  std::string endpoint;                         // the feed, as current_update_endpoint gives it
  std::optional<std::string> expected_version;  // compared byte for byte with the offered version
  std::string public_key;                       // the build's, empty when it has none
  PackageDownloadOptions download{};            // its user agent is the updater's when empty
};

inline constexpr std::string_view installation_running_text = "An update is already being installed.";

// Runs the installation on the calling thread; while one runs, another call fails at once with
// installation_running_text.
std::expected<void, std::string> install_offered_update(const UpdateInstallation& installation,
                                                        PackageInstaller& installer, const DownloadEventSink& on_event);

}  // namespace pelmor::update
