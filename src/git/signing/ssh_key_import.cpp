/*
 * Turns the bytes of a key file into one signing-key value by taking them through a row of
 * refusals: reading and size, UTF-8, private-key text, then the lines one by one. The first check
 * that fails picks the error code, so the order of the checks is part of the result.
 */
#include "git/signing/ssh_key_import.h"

#include "git/cli/ssh_public_key.h"
#include "git/text_trim.h"
#include "support/bounded_file.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::signing {

namespace {

constexpr std::string_view read_failed = "PELMOR_ERROR_SSH_KEY_READ_FAILED";
constexpr std::string_view too_large = "PELMOR_ERROR_SSH_KEY_TOO_LARGE";
constexpr std::string_view invalid = "PELMOR_ERROR_SSH_KEY_INVALID";
constexpr std::string_view private_key = "PELMOR_ERROR_SSH_KEY_PRIVATE";
constexpr std::string_view multiple = "PELMOR_ERROR_SSH_KEY_MULTIPLE";
// The end of the first and last line of every private-key block, whatever its format.
constexpr std::string_view private_key_armour = "PRIVATE KEY-----";

std::unexpected<std::string> import_failure(std::string_view code) { return std::unexpected(std::string(code)); }

}  // namespace

std::expected<std::string, std::string> read_public_key(const std::string& path) {
  auto bytes = support::read_bounded_file(path, {.limit = ssh_public_key_file_limit, .follow_link = true});
  if (!bytes) return import_failure(bytes.error() == std::errc::file_too_large ? too_large : read_failed);
  if (!support::is_valid_utf8(*bytes)) return import_failure(invalid);
  // Before any parsing: a file that holds a public and a private key is refused as private.
  if (bytes->find(private_key_armour) != std::string::npos) return import_failure(private_key);

  std::optional<git::OpenSshPublicKey> key;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = git::trim(rest.substr(0, end));
    // Without a further line feed `end` is npos and `end + 1` wraps to 0, which would hand back
    // the same text for ever; the empty view ends the loop.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    // Asked before parsing, so a good key followed by an unreadable line answers "multiple", not
    // "invalid".
    if (key) return import_failure(multiple);
    key = git::parse_openssh_public_key(line);
    if (!key) return import_failure(invalid);
  }
  // Reached when the file is empty or holds just blank lines and "#" comments.
  if (!key) return import_failure(invalid);
  return "key::" + git::write_openssh_public_key(*key);
}

}  // namespace pelmor::git::signing
