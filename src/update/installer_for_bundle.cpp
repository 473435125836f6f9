/*
 * Turns a package format name into an installer, with the running program's APPIMAGE variable read
 * only in the outer function. The result is never null: a format that cannot be installed gets an
 * object whose install returns the reason.
 */
#include "update/installer_for_bundle.h"

#include <cstdlib>
#include <utility>

#include "update/appimage_installer.h"
#include "update/system_package_installer.h"

namespace pelmor::update {
namespace {

// An installer for a program that cannot be updated in place.
class RefusingInstaller final : public PackageInstaller {
 public:
  explicit RefusingInstaller(std::string reason) : reason_(std::move(reason)) {}
  // Ignores the package and copies the reason, so a repeated call gives the same text.
  std::expected<void, std::string> install(std::string_view) override { return std::unexpected(reason_); }

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<PackageInstaller> package_installer_for(std::string_view bundle_type,
                                                        std::optional<std::string> appimage_path) {
  if (bundle_type == "appimage") {
    // An empty path is treated like an unset one, since it names no file to replace.
    if (!appimage_path || appimage_path->empty()) {
      return std::make_unique<RefusingInstaller>(
          "The update cannot be installed: this AppImage build does not know its image, as APPIMAGE is not set.");
    }
    return std::make_unique<AppImageInstaller>(std::move(*appimage_path));
  }
  if (bundle_type == "deb") return std::make_unique<SystemPackageInstaller>(SystemPackageFormat::deb);
  if (bundle_type == "rpm") return std::make_unique<SystemPackageInstaller>(SystemPackageFormat::rpm);
  // The comparisons above are exact, so "AppImage" with capitals ends here too; the text quotes
  // the format received.
  return std::make_unique<RefusingInstaller>(
      "The update cannot be installed: this build was not made as an AppImage, "
      "deb or rpm package (its package format is \"" +
      std::string(bundle_type) + "\").");
}

std::unique_ptr<PackageInstaller> package_installer_for_this_program(std::string_view bundle_type) {
  const char* image = std::getenv("APPIMAGE");
  // The null test must come before the conversion, because a std::string cannot be made from a
  // null pointer.
  return package_installer_for(bundle_type, image != nullptr ? std::optional<std::string>(image) : std::nullopt);
}

}  // namespace pelmor::update
