#include "index_folders.h"

#include <algorithm>

namespace pelmor::git::inprocess {

namespace {

constexpr std::size_t index_bytes_per_folder = 16;

// How many bytes of `a` and `b` name the same folders: whole names only.
std::size_t shared_folders(std::string_view a, std::string_view b) {
  const std::size_t common = static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
  const auto ends_name = [](std::string_view path, std::size_t at) { return at == path.size() || path[at] == '/'; };
  if (ends_name(a, common) && ends_name(b, common)) return common;
  const std::size_t slash = a.substr(0, common).rfind('/');
  return slash == std::string_view::npos ? 0 : slash;
}

}  // namespace

std::optional<std::deque<IndexFolder>> index_folders(const IndexFile& index) {
  const std::size_t most = index.file.bytes().size() / index_bytes_per_folder + 1;
  std::deque<IndexFolder> folders(1);
  // The folders from the top down to the last entry's folder. Sorted paths keep everything below
  // one folder together, so a folder left behind is never entered again and the walk needs no
  // table of the folders seen.
  std::vector<std::size_t> chain{0};
  for (const auto& entry : index.entries) {
    const std::string_view path = entry.path;
    const std::size_t slash = path.rfind('/');
    const std::string_view folder_path = slash == std::string_view::npos ? "" : path.substr(0, slash);
    const std::string_view current = folders[chain.back()].path;
    if (folder_path != current) {
      std::size_t shared = shared_folders(current, folder_path);
      const auto depth = shared == 0 ? 0 : std::ranges::count(folder_path.substr(0, shared), '/') + 1;
      chain.resize(static_cast<std::size_t>(depth) + 1);
      while (shared < folder_path.size()) {
        const std::size_t start = shared == 0 ? 0 : shared + 1;
        const std::size_t end = std::min(folder_path.find('/', start), folder_path.size());
        if (folders.size() == most) return std::nullopt;
        folders.push_back({.path = folder_path.substr(0, end), .parent = chain.back()});
        folders[chain.back()].subfolders.push_back(folder_path.substr(start, end - start));
        chain.push_back(folders.size() - 1);
        shared = end;
      }
    }
    folders[chain.back()].entries.push_back(&entry);
  }
  for (auto& folder : folders) std::ranges::sort(folder.subfolders);
  return folders;
}

}  // namespace pelmor::git::inprocess
