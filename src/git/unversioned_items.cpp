#include "unversioned_items.h"

#include <system_error>

namespace pelmor::git {

namespace fs = std::filesystem;

std::vector<UnversionedItem> refresh_unversioned_items(const fs::path& repository,
                                                       const std::vector<std::string>& paths) {
  std::vector<UnversionedItem> items;
  items.reserve(paths.size());
  for (const auto& path : paths) {
    std::error_code ignored;
    // git writes an untracked folder with a "/": so it is one even where its name, not UTF-8,
    // names nothing on disk as text.
    const bool folder = path.ends_with('/') || fs::is_directory(repository / path, ignored);
    items.push_back({.path = path, .kind = folder ? UnversionedItemKind::directory : UnversionedItemKind::file});
  }
  return items;
}

}  // namespace pelmor::git
