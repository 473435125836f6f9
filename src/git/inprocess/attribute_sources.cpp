#include "attribute_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "repository.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view attributes_name = ".gitattributes";

// Whether anything is at `path`; a file that cannot be told apart from none counts as there.
bool present(const fs::path& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// Whether `name` is in one of the folders of the library's search path for `level`.
bool in_search_path(int level, std::string_view name) {
  const auto folders = library_search_path(level);
  return !folders || std::ranges::any_of(*folders, [name](const fs::path& folder) { return present(folder / name); });
}

// The folder part of `path`: "" for a path in the top folder.
std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

bool attribute_files_exist(git_repository& repository, git_config& config, const IndexFile& index,
                           const std::vector<std::string>& paths) {
  if (in_search_path(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes")) return true;
  if (config_string(config, "core.attributesFile")) return true;
  if (in_search_path(GIT_CONFIG_LEVEL_XDG, "attributes")) return true;
  if (present(fs::path(git_repository_commondir(&repository)) / "info" / "attributes")) return true;

  // The folders that hold a .gitattributes in the index.
  std::unordered_set<std::string_view> in_index;
  for (const auto& entry : index.entries) {
    const std::string_view path = entry.path;
    const std::string_view folder = folder_of(path);
    if (path.substr(folder.empty() ? 0 : folder.size() + 1) == attributes_name) in_index.insert(folder);
  }
  const fs::path base = base_folder(repository);
  std::unordered_set<std::string_view> checked;
  for (const auto& path : paths) {
    for (std::string_view folder = folder_of(path);; folder = folder_of(folder)) {
      if (!checked.insert(folder).second) break;  // this folder and those above it were checked
      if (in_index.contains(folder)) return true;
      if (present(folder.empty() ? base / attributes_name : base / std::string(folder) / attributes_name)) return true;
      if (folder.empty()) break;
    }
  }
  return false;
}

}  // namespace pelmor::git::inprocess
