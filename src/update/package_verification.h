#pragma once
// The check that a downloaded package is the release its makers signed, before it is installed.

#include <expected>
#include <string>
#include <string_view>

namespace pelmor::update {

// Checks `package` against `signature` (the manifest's: the Base64 of a minisign signature file)
// with `public_key` (the build's: the Base64 of a minisign public key file). The manifest itself
// is not signed, so when the signature's trusted comment names the version it was made for (a
// tab-separated field "version:<v>"), that version must be the offered one.
std::expected<void, std::string> verify_update_package(std::string_view package, std::string_view signature,
                                                       std::string_view public_key, std::string_view offered_version);

}  // namespace pelmor::update
