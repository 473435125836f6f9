#include "work_tree_shares.h"

#include <map>
#include <string_view>
#include <system_error>

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

std::string_view top_level_name(std::string_view path) { return path.substr(0, path.find('/')); }

}  // namespace

std::vector<std::vector<std::string>> split_by_top_level_name(git_index& index, const fs::path& base,
                                                              std::size_t shares) {
  const std::vector<std::vector<std::string>> whole_tree(1);
  if (shares < 2) return whole_tree;

  // Name to its number of index entries. The entries below one folder are adjacent in the index,
  // so the map is touched once per name rather than once per entry.
  std::map<std::string, std::size_t, std::less<>> weights;
  std::size_t total = 0;
  std::string_view current;
  std::size_t run = 0;
  const auto flush = [&] {
    if (run > 0) weights[std::string(current)] += run;
    run = 0;
  };
  const std::size_t count = git_index_entrycount(&index);
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(&index, position);
    if (entry == nullptr) continue;
    const std::string_view name = top_level_name(entry->path);
    if (name != current) {
      flush();
      current = name;
    }
    ++run;
    ++total;
  }
  flush();

  std::error_code error;
  for (fs::directory_iterator folder(base, error), end; !error && folder != end; folder.increment(error)) {
    std::string name = folder->path().filename().string();
    if (name == ".git") continue;
    if (weights.try_emplace(std::move(name), 1).second) ++total;
  }
  if (error || weights.size() < 2) return whole_tree;

  std::vector<std::vector<std::string>> runs(1);
  std::size_t taken = 0;
  for (auto& [name, weight] : weights) {
    // A run ends once the runs so far hold their part of the whole; the last takes what is left.
    if (!runs.back().empty() && runs.size() < shares && taken * shares >= total * runs.size()) runs.emplace_back();
    runs.back().push_back(name);
    taken += weight;
  }
  if (runs.size() < 2) return whole_tree;
  return runs;
}

}  // namespace pelmor::git::inprocess
