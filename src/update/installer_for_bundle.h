#pragma once
// Which installer applies: it follows the package format the program was delivered in.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/package_installer.h"

namespace pelmor::update {

// The installer for a program delivered as `bundle_type` ("appimage", "deb" or "rpm"), where an
// AppImage is replaced at `appimage_path` (the APPIMAGE variable of its run). A format that cannot
// be installed gives an installer that fails with a text saying why, so that the failure comes at
// the installation step, after the package has been verified.
std::unique_ptr<PackageInstaller> package_installer_for(std::string_view bundle_type,
                                                        std::optional<std::string> appimage_path);

// The same, for the running program: its build's package format and its own APPIMAGE.
std::unique_ptr<PackageInstaller> package_installer_for_this_program(std::string_view bundle_type);

}  // namespace pelmor::update
