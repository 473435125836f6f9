#pragma once
// A deb or rpm update, installed by the system's package tool with administrator rights through
// pkexec. The tool reads the package from a file of this user's alone, in a folder only this user
// can enter, so nobody can swap it between its check and its installation.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "update/package_installer.h"

namespace pelmor::update {

// Runs a child to its end; support::run_process in the program, a recorder in tests.
using InstallerRunner =
    std::function<std::expected<support::ProcessOutput, support::ProcessError>(const support::ProcessOptions&)>;

enum class SystemPackageFormat { deb, rpm };

class SystemPackageInstaller final : public PackageInstaller {
 public:
  explicit SystemPackageInstaller(SystemPackageFormat format, InstallerRunner runner = default_runner());
  // Writes the package into a new private folder and runs "pkexec dpkg -i <file>" or
  // "pkexec rpm -U <file>"; the folder is removed afterwards.
  std::expected<void, std::string> install(std::string_view package) override;

  static InstallerRunner default_runner();

 private:
  SystemPackageFormat format_;
  InstallerRunner runner_;
};

}  // namespace pelmor::update
