// libFuzzer target for the index reader and the folder table built on it, made with clang by
// run_index_fuzz.sh. Any bytes go through the reader; an index it accepts must hold paths git
// would accept, sorted by path and stage without repeats, names within their memory bound, and a
// folder table in which every entry sits in the folder its path names, below its parent.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "git/inprocess/index_file.h"
#include "git/inprocess/index_folders.h"

namespace {

using namespace pelmor::git::inprocess;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "index_file_fuzz: %s\n", what);
  std::abort();
}

bool is_git_path(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (name.size() == 4 && name[0] == '.' && (name[1] | 0x20) == 'g' && (name[2] | 0x20) == 'i' &&
        (name[3] | 0x20) == 't') {
      return false;
    }
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// The bytes in memory the reader can own, as it owns a mapped file.
MappedFile mapping_of(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return MappedFile();
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  require(memory != MAP_FAILED, "cannot map memory");
  std::memcpy(memory, data, size);
  return MappedFile(memory, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto index = read_index_mapping(mapping_of(data, size));
  if (!index) return 0;
  require(index->rebuilt_paths.size() <= 8 * size, "the rebuilt names outgrow their bound");
  for (std::size_t position = 0; position < index->entries.size(); ++position) {
    const IndexEntry& entry = index->entries[position];
    require(is_git_path(entry.path), "a path git would refuse was accepted");
    if (position == 0) continue;
    const IndexEntry& before = index->entries[position - 1];
    require(before.path < entry.path || (before.path == entry.path && before.stage() < entry.stage()),
            "the entries are not in order");
  }
  const auto folders = index_folders(*index);
  if (!folders) return 0;
  std::size_t placed = 0;
  for (std::size_t position = 0; position < folders->size(); ++position) {
    const IndexFolder& folder = (*folders)[position];
    if (position > 0) {
      require(folder.parent < position, "a folder comes before its parent");
      const std::string_view parent = (*folders)[folder.parent].path;
      require(parent.empty() ? folder.path.find('/') == std::string_view::npos
                             : folder.path.starts_with(parent) && folder.path.size() > parent.size() &&
                                   folder.path[parent.size()] == '/' &&
                                   folder.path.find('/', parent.size() + 1) == std::string_view::npos,
              "a folder is not directly inside its parent");
    }
    for (const IndexEntry* entry : folder.entries) {
      const std::size_t slash = entry->path.rfind('/');
      require((slash == std::string_view::npos ? std::string_view() : entry->path.substr(0, slash)) == folder.path,
              "an entry sits in another folder than its path names");
      ++placed;
    }
  }
  require(placed == index->entries.size(), "an entry is in no folder or in two");
  return 0;
}
