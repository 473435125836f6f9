/*
 * Hands the whole package to an atomic file replacement and, if that fails, names the image's path
 * before the cause.
 */
#include "update/appimage_installer.h"

#include "support/atomic_file.h"

namespace pelmor::update {

std::expected<void, std::string> AppImageInstaller::install(std::string_view package) {
  auto replaced = support::replace_file_atomically(image_, package, {.mode = 0755});
  if (!replaced) return std::unexpected("Could not replace the AppImage " + image_.string() + ": " + replaced.error());
  return {};
}

}  // namespace pelmor::update
