#pragma once
// Files of a Git directory that this program has just written itself and refreshes for on its own
// (the index after staging): the watch passes over a burst that changed only such a file, as long
// as the file is still as that write left it.

#include <filesystem>

namespace pelmor::watcher {

// Notes `file` as it is now, written by this program, in place of an earlier note of it.
void note_own_write(const std::filesystem::path& file);

// Whether `file` is still as the last note of it found it (same inode, size and times).
bool is_own_write(const std::filesystem::path& file);

}  // namespace pelmor::watcher
