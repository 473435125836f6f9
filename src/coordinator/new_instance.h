#pragma once
// Starts another instance of this program on a repository, for "open in a new window".

#include <expected>
#include <filesystem>
#include <string>

namespace pelmor::coordinator {

// The running program's own executable. The error reads "exe path: …".
std::expected<std::filesystem::path, std::string> running_executable();

// Starts `executable open PATH` and does not wait for it. The path travels as one argument, made
// absolute against the current folder so that it cannot read as an option. The error reads
// "spawn: …".
std::expected<void, std::string> spawn_instance_open_repo(const std::filesystem::path& executable,
                                                          const std::string& repo_path);

// The same with the running executable.
std::expected<void, std::string> spawn_new_instance_open_repo(const std::string& repo_path);

}  // namespace pelmor::coordinator
