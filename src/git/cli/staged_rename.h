#pragma once
// The path a staged file was renamed from: git's status lists a staged rename under its new path,
// and a diff limited to that path alone shows the whole file as added.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// Whether the index adds `path` against HEAD, renames not detected.
bool is_added_in_index(const std::filesystem::path& repository, std::string_view path);

// The path in HEAD that the index's `path` is a rename of, as git's rename detection pairs them;
// absent when the index does not add `path` or pairs it with nothing.
std::optional<std::string> staged_rename_source(const std::filesystem::path& repository, std::string_view path);

}  // namespace pelmor::git
