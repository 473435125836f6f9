#pragma once
// Making a tree removable and removing it, one open folder at a time: no symbolic link is followed
// or removed through, so a link swapped in for a folder leads nowhere outside the tree.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmor::git::local_copy {

// The names in the open folder but "." and "..", or the errno of the listing.
std::expected<std::vector<std::string>, int> listed_names(int folder);

// Adds the owner's write and search bits (0300) to every folder below `folder` that lacks them,
// never to files and never to group or other bits, so that the tree's entries can be removed.
// `folder` keeps its own mode; one that is not a folder (links followed) is left alone. The first
// errno met while listing is the failure; a mode that cannot be changed is passed over.
std::expected<void, int> make_tree_writable(const std::filesystem::path& folder);

// Removes `name` in the open folder `parent` with all it holds; a link is removed, not followed.
// Folders inside it get 0300 first. The failure is the first errno met.
std::expected<void, int> remove_entry_at(int parent, const char* name);

// make_tree_writable, then removes the folder (or whatever is at `path`) with all it holds. Nothing
// there is success.
std::expected<void, int> remove_tree(const std::filesystem::path& path);

}  // namespace pelmor::git::local_copy
