#pragma once
// Recognising SSH public keys, in the forms git's user.signingkey and an allowed-signers file hold
// them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pelmor::git {

// The key type and key data of a public key line ("ssh-ed25519 AAAA... comment"): its first two
// words, when the first is an SSH key type (ssh-*, sk-ssh-*, ecdsa-*, sk-ecdsa-*).
std::optional<std::pair<std::string_view, std::string_view>> public_key_identity(std::string_view text);

// The public key line in `text`, trimmed, with a leading "key::" (git's form of a literal key)
// dropped; the comment stays.
std::optional<std::string> normalise_ssh_public_key(std::string_view text);

// Whether an allowed-signers file lists the key: a line whose second and third words are its type
// and data. Whom the line names is not looked at; a line with options before the key does not count.
bool allowed_signers_contains_key(std::string_view file_content, std::string_view public_key_line);

}  // namespace pelmor::git
