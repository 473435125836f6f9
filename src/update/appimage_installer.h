#pragma once
// An AppImage update: the new image takes the running image's place in one rename, so the running
// program (which keeps its open image) and a crash alike leave one whole image at the path.

#include <filesystem>

#include "update/package_installer.h"

namespace pelmor::update {

class AppImageInstaller final : public PackageInstaller {
 public:
  explicit AppImageInstaller(std::filesystem::path image) : image_(std::move(image)) {}
  // Writes the package beside the image and renames it over it, executable (0755); on any failure
  // the old image stays as it was.
  std::expected<void, std::string> install(std::string_view package) override;

 private:
  std::filesystem::path image_;
};

}  // namespace pelmor::update
