#pragma once
// Recognising SSH public keys, in the forms git's user.signingkey and an allowed-signers file hold
// them, and reading and writing one OpenSSH public key line exactly.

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

// One OpenSSH public key: its algorithm, its key blob (raw bytes) and the comment of its line.
struct OpenSshPublicKey {
  std::string algorithm;  // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
  std::string blob;       // the decoded key data, which names the algorithm again
  std::string comment;    // empty when the line has none
};

// The key of a line "<algorithm> <base64 blob> [comment]", words apart by blanks or tabs. Fails
// on anything else: options in front (authorized_keys form), an algorithm this reader does not
// know, Base64 that is not canonical, or a blob whose structure does not fit its algorithm.
std::optional<OpenSshPublicKey> parse_openssh_public_key(std::string_view line);

// The canonical line: algorithm, one blank, the Base64 blob, and one blank and the comment when
// there is one.
std::string write_openssh_public_key(const OpenSshPublicKey& key);

}  // namespace pelmor::git
