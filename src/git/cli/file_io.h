#pragma once
// The files the command-line backend writes beside git: the user's allowed-signers file.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace pelmor::git {

// Adds all of `bytes` at the end of the file, the file made if needed (0666 less the umask); the
// error is the system's.
std::expected<void, std::error_code> append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pelmor::git
