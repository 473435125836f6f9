/*
 * Installs a verified package by writing it to a temporary file and running the system's package
 * tool on that file through pkexec. Each step must succeed before the next: make the folder,
 * create the file, write, close, run. A failure at any of them returns a text for the user. The
 * process is started through the stored runner, so a caller can put in another one.
 */
#include "update/system_package_installer.h"

#include <utility>

#include "support/temporary_directory.h"
#include "support/temporary_files.h"

namespace pelmor::update {

SystemPackageInstaller::SystemPackageInstaller(SystemPackageFormat format, InstallerRunner runner)
    : format_(format), runner_(std::move(runner)) {}

InstallerRunner SystemPackageInstaller::default_runner() {
  return [](const support::ProcessOptions& options) { return support::run_process(options); };
}

std::expected<void, std::string> SystemPackageInstaller::install(std::string_view package) {
  const bool deb = format_ == SystemPackageFormat::deb;
  // `folder` and `file` are locals that last until the function returns, so the package is still
  // there while the tool reads it.
  auto folder = support::TemporaryFolder::create(support::temporary_directory(), "pelmor-update-");
  if (!folder) return std::unexpected("Could not make a folder for the update package: " + folder.error().message());
  auto file = support::TemporaryFile::create_at(folder->path() / (deb ? "pelmor-update.deb" : "pelmor-update.rpm"));
  if (!file) return std::unexpected("Could not write the update package: " + file.error().message());
  if (auto written = file->write(package); !written) {
    return std::unexpected("Could not write the update package: " + written.error().message());
  }
  // Closed before the tool starts, so that an error reported only on closing stops the
  // installation.
  if (auto closed = file->close(); !closed) {
    return std::unexpected("Could not write the update package: " + closed.error().message());
  }
  const std::string path = file->path().string();
  std::vector<std::string> argv = deb ? std::vector<std::string>{"pkexec", "dpkg", "-i", path}
                                      : std::vector<std::string>{"pkexec", "rpm", "-U", path};
  const std::string tool = deb ? "dpkg" : "rpm";
  auto run = runner_({.argv = std::move(argv)});
  // No result means that the child could not be run; a child that ran and failed is handled below
  // with its own error output.
  if (!run) return std::unexpected("Could not start the package installer: " + run.error().message);
  if (!run->succeeded()) {
    std::string detail = run->stderr_text();
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    // The signal is looked at first, and the exit status is reported only when there was none.
    const std::string ending = run->signal != 0 ? "was ended by signal " + std::to_string(run->signal)
                                                : "exited with status " + std::to_string(run->exit_code);
    return std::unexpected("Installing the update with " + tool + " failed: it " + ending +
                           (detail.empty() ? std::string(".") : ": " + detail));
  }
  return {};
}

}  // namespace pelmor::update
