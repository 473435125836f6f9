#pragma once
// The value of user.signingkey for an SSH public-key file, "key::" and the
// key's canonical OpenSSH line. The file must hold exactly one public key and nothing secret; it is
// only read.

#include <expected>
#include <string>

namespace pelmor::git::signing {

inline constexpr std::size_t ssh_public_key_file_limit = 65'536;

// `path` exactly as given (relative to this program's folder). The error is one of the
// PELMOR_ERROR_SSH_KEY_ codes alone.
std::expected<std::string, std::string> read_public_key(const std::string& path);

}  // namespace pelmor::git::signing
