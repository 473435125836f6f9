#pragma once
// Putting a verified update package in place of the running program's; the program is not
// restarted. installer_for_bundle.h chooses the installer.

#include <expected>
#include <string>
#include <string_view>

namespace pelmor::update {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Installs the package's bytes, already verified; the error is a text for the user.
  virtual std::expected<void, std::string> install(std::string_view package) = 0;
};

}  // namespace pelmor::update
