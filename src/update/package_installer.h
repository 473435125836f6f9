#pragma once
// Putting a verified update package in place of the running program's. Which installer applies
// follows the package format the program was delivered in; the program is not restarted.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::update {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Installs the package's bytes, already verified; the error is a text for the user.
  virtual std::expected<void, std::string> install(std::string_view package) = 0;
};

// The installer for a program delivered as `bundle_type` ("appimage", "deb" or "rpm"), where an
// AppImage is replaced at `appimage_path` (the APPIMAGE variable of its run). A format that cannot
// be installed gives an installer that fails with a text saying why, so that the failure comes at
// the installation step, after the package has been verified.
std::unique_ptr<PackageInstaller> package_installer_for(std::string_view bundle_type,
                                                        std::optional<std::string> appimage_path);

// The same, for the running program: its build's package format and its own APPIMAGE.
std::unique_ptr<PackageInstaller> package_installer_for_this_program(std::string_view bundle_type);

}  // namespace pelmor::update
