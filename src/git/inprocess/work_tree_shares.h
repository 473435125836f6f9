#pragma once
// The work tree cut into shares that threads of their own can walk at once: each share is a run of
// top-level names, and every path of the index or the work tree starts with exactly one of them,
// so the shares together see what one walk of the whole tree sees, each path in exactly one share.

#include <git2.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmor::git::inprocess {

// The top-level names (a file's whole path, a folder's first component) of the entries of `index`
// and of the entries of the folder `base` (its ".git" left out), in bytewise order, cut into at
// most `shares` runs that hold about as many index entries each; a name found only in the work
// tree weighs as one entry. A single empty run, meaning the whole tree, when `shares` is below 2,
// when one name outweighs the rest so that it would be one run anyway, or when `base` cannot be
// listed.
std::vector<std::vector<std::string>> split_by_top_level_name(git_index& index, const std::filesystem::path& base,
                                                              std::size_t shares);

}  // namespace pelmor::git::inprocess
