/*
 * Handles SSH public keys at two levels. The first group of functions compares words of text only:
 * it recognises a key type, strips the literal prefix and looks a key up in an allowed-signers
 * file. The second group decodes the Base64 and walks the blob field by field before it accepts a
 * line, and can write that line back. BlobReader carries the position through the blob, so its
 * checks must run in the order of the fields.
 */
#include "ssh_public_key.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "git/record_fields.h"
#include "git/text_trim.h"
#include "support/crypto.h"

namespace pelmor::git {

namespace {

constexpr std::array<std::string_view, 4> key_type_prefixes = {"ssh-", "sk-ssh-", "ecdsa-", "sk-ecdsa-"};
constexpr std::string_view literal_key_prefix = "key::";

bool is_key_type(std::string_view word) {
  return word.size() >= 4 &&
         std::ranges::any_of(key_type_prefixes, [word](std::string_view prefix) { return word.starts_with(prefix); });
}

}  // namespace

// Both returned views point into the text passed in, which must outlive them. The key data is not
// decoded here.
std::optional<std::pair<std::string_view, std::string_view>> public_key_identity(std::string_view text) {
  const std::vector<std::string_view> words = split_words(text);
  if (words.size() < 2 || !is_key_type(words[0])) return std::nullopt;
  return std::pair{words[0], words[1]};
}

std::optional<std::string> normalise_ssh_public_key(std::string_view text) {
  std::string_view key = trim(text);
  // The second trim removes blanks after the prefix: "key:: ssh-rsa AAAA me" becomes "ssh-rsa AAAA
  // me".
  if (key.starts_with(literal_key_prefix)) key = trim(key.substr(literal_key_prefix.size()));
  if (!public_key_identity(key)) return std::nullopt;
  return std::string(key);
}

bool allowed_signers_contains_key(std::string_view file_content, std::string_view public_key_line) {
  const auto identity = public_key_identity(public_key_line);
  if (!identity) return false;
  while (!file_content.empty()) {
    const std::size_t end = file_content.find('\n');
    const std::string_view line = trim(file_content.substr(0, end));
    if (!line.empty() && !line.starts_with('#')) {
      const std::vector<std::string_view> words = split_words(line);
      // Word 0 names the signers, so the key starts at word 1. Comments on either side play no
      // part in the match.
      if (words.size() >= 3 && words[1] == identity->first && words[2] == identity->second) return true;
    }
    if (end == std::string_view::npos) break;
    file_content.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace pelmor::git

namespace pelmor::git {

namespace {

// Reads the length-prefixed strings of an SSH key blob in order.
class BlobReader {
 public:
  explicit BlobReader(std::string_view blob) : rest_(blob) {}

  // The length is four bytes, highest first: 00 00 00 0b gives 11, the size of "ssh-ed25519". The
  // unsigned cast keeps bytes from 0x80 up from being sign-extended into the sum. When the length
  // exceeds what is left, the four bytes are already consumed, so a reader must not be used after
  // a failure.
  std::optional<std::string_view> string() {
    if (rest_.size() < 4) return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8U) | static_cast<unsigned char>(rest_[i]);
    rest_.remove_prefix(4);
    if (length > rest_.size()) return std::nullopt;
    const std::string_view value = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return value;
  }
  // A positive multiple-precision integer, as RSA and DSA keys hold them.
  bool positive_mpint() {
    // A set top bit would make the number negative, so a positive value whose first byte is 0x80
    // or more needs a zero byte in front. An empty string, which stands for zero, is refused.
    const auto value = string();
    return value && !value->empty() && (static_cast<unsigned char>(value->front()) & 0x80U) == 0;
  }
  bool string_of_size(std::size_t size) {
    const auto value = string();
    return value && value->size() == size;
  }
  bool non_empty_string() {
    const auto value = string();
    return value && !value->empty();
  }
  bool string_equal(std::string_view expected) {
    const auto value = string();
    return value && *value == expected;
  }
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

constexpr std::string_view security_key_suffix = "@openssh.com";

// The blob must open with the same algorithm name as the line. An algorithm without a branch here
// leaves fits false and is refused. The && chains matter: they read the fields in order and stop
// at the first that fails.
bool blob_fits_algorithm(std::string_view algorithm, std::string_view blob) {
  BlobReader reader(blob);
  if (!reader.string_equal(algorithm)) return false;
  bool fits = false;
  if (algorithm == "ssh-ed25519") {
    fits = reader.string_of_size(32);
  } else if (algorithm == "sk-ssh-ed25519@openssh.com") {
    fits = reader.string_of_size(32) && reader.non_empty_string();
  } else if (algorithm == "ssh-rsa") {
    fits = reader.positive_mpint() && reader.positive_mpint();
  } else if (algorithm == "ssh-dss") {
    fits = reader.positive_mpint() && reader.positive_mpint() && reader.positive_mpint() && reader.positive_mpint();
  } else if (algorithm.starts_with("ecdsa-sha2-nistp") || algorithm.starts_with("sk-ecdsa-sha2-nistp")) {
    std::string_view curve = algorithm.substr(algorithm.find("nistp"));
    const bool security_key = algorithm.starts_with("sk-");
    if (security_key) {
      if (!curve.ends_with(security_key_suffix)) return false;
      curve.remove_suffix(security_key_suffix.size());
    }
    if (curve != "nistp256" && curve != "nistp384" && curve != "nistp521") return false;
    if (security_key && curve != "nistp256") return false;
    const auto point = reader.string_equal(curve) ? reader.string() : std::nullopt;
    fits = point && point->size() > 1 && point->front() == '\x04';
    if (fits && security_key) fits = reader.non_empty_string();
  }
  // Bytes left after the last expected field mean that the blob is not this key, so they are
  // refused too.
  return fits && reader.at_end();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Moves rest past the word but leaves the blank after it; the result is empty when only blanks
// remain.
std::string_view next_word(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

}  // namespace

std::optional<OpenSshPublicKey> parse_openssh_public_key(std::string_view line) {
  std::string_view rest = line;
  const std::string_view algorithm = next_word(rest);
  const std::string_view encoded = next_word(rest);
  if (algorithm.empty() || encoded.empty()) return std::nullopt;
  auto blob = support::decode_base64(encoded);
  if (!blob || !blob_fits_algorithm(algorithm, *blob)) return std::nullopt;
  const std::string_view comment = trim(rest);
  // A line break inside the comment would make write_openssh_public_key produce more than one
  // line.
  if (comment.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return OpenSshPublicKey{
      .algorithm = std::string(algorithm), .blob = std::move(*blob), .comment = std::string(comment)};
}

std::string write_openssh_public_key(const OpenSshPublicKey& key) {
  std::string line = key.algorithm + " " + support::base64_encode(key.blob);
  if (!key.comment.empty()) line += " " + key.comment;
  return line;
}

}  // namespace pelmor::git
