#pragma once
// Folders inside a tree reached one name at a time with no symbolic link followed, so that a link
// put in place of a folder never leads outside the tree, and listings of open folders.

#include <dirent.h>

#include <memory>
#include <string_view>

#include "file_descriptor.h"

namespace pelmor::support {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryListing = std::unique_ptr<DIR, DirectoryCloser>;

// Opens the folder `relative` (names joined by "/"; empty for `top` itself) below the open folder
// `top`. Not open on failure, errno then saying why: ENOENT, ENOTDIR or ELOOP when no folder of
// that name is there.
FileDescriptor open_folder_below(int top, std::string_view relative);

// A listing of the open folder `folder`, which stays open and unmoved; null on failure, with errno.
DirectoryListing list_open_folder(int folder);

}  // namespace pelmor::support
