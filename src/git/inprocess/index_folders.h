#pragma once
// The folders that the entries of an index lie in, each with the entries directly inside it: the
// units the work-tree scan lists and compares one at a time.

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "index_file.h"

namespace pelmor::git::inprocess {

// One folder the index holds entries below. Its texts view the index's paths.
struct IndexFolder {
  std::string_view path;  // "" for the top folder, else "a/b"
  std::size_t parent = 0;
  std::vector<const IndexEntry*> entries;    // directly inside, in index order
  std::vector<std::string_view> subfolders;  // names of the folders below that the index holds, sorted
};

// The folders of `index` (sorted, as read_index_file makes sure), parents before their children,
// the top folder first; none when there would be more than one for every 16 bytes of the index
// file, which only a crafted index of deep, unrelated paths needs.
std::optional<std::deque<IndexFolder>> index_folders(const IndexFile& index);

}  // namespace pelmor::git::inprocess
