/*
 * Extracts the secret keys that can sign from GnuPG's colon listing. parse_gpg_colon_listing walks
 * the lines in order: a "sec" record opens a key, the "ssb", "fpr" and "uid" records after it fill
 * it in, and the next "sec" or the end of the text closes it through finish. usable and
 * signing_material judge single records against the caller's `now`, in seconds like the expiry
 * field.
 */
#include "git/signing/gpg_colon_listing.h"

#include <charconv>
#include <optional>
#include <string>

#include "support/utf8_decoder.h"

namespace pelmor::git::signing {

namespace {

// Numbers start at 1, as in GnuPG's format description, so 0 must not be passed. A field past the
// end reads as empty.
std::string_view field_at(const std::vector<std::string_view>& fields, std::size_t number) {
  return number <= fields.size() ? fields[number - 1] : std::string_view{};
}

// Field 7 as GnuPG writes an expiry: decimal seconds, perhaps with a "+"; 0 means none.
std::optional<std::uint64_t> expiry_of(std::string_view text) {
  // from_chars accepts no leading plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12x" gives no expiry, just as an empty field or an overflowing
  // number does.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// Empty fields are kept so that positions hold: "a::b" gives three. Even an empty line gives one
// field, which lets the caller use front().
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t colon = line.find(':');
    fields.push_back(line.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    line.remove_prefix(colon + 1);
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct KeyUnderConstruction {
  std::optional<std::uint64_t> expires_at;
  std::string fingerprint;
  std::vector<std::string> user_ids;
  bool primary_usable = false;
  bool can_sign = false;
  bool hardware_backed = false;
  // True from "sec" until the first "fpr" or "ssb", so that a subkey's fingerprint cannot replace
  // the primary's.
  bool awaiting_fingerprint = true;
};

// Drops a key that lacks a usable primary, a signing part or a fingerprint. The slot is emptied
// either way, and an empty one is accepted.
void finish(std::optional<KeyUnderConstruction>& key, std::vector<git::GpgSigningKey>& keys) {
  if (key && key->primary_usable && key->can_sign && !key->fingerprint.empty()) {
    keys.push_back({.fingerprint = std::move(key->fingerprint),
                    .user_ids = std::move(key->user_ids),
                    .expires_at = key->expires_at,
                    .hardware_backed = key->hardware_backed});
  }
  key.reset();
}

}  // namespace

bool usable(const std::vector<std::string_view>& fields, std::uint64_t now) {
  // The validity letters for disabled, expired, invalid and revoked.
  if (fields.size() >= 2 && field_at(fields, 2).find_first_of("deir") != std::string_view::npos) return false;
  if (fields.size() >= 7) {
    // A key expiring at 1000 is no longer usable when `now` is 1000.
    if (const auto expiry = expiry_of(field_at(fields, 7))) return *expiry > now;
  }
  return true;
}

SigningMaterial signing_material(const std::vector<std::string_view>& fields, std::uint64_t now) {
  if (fields.size() < 12) return {};
  const std::string_view serial = field_at(fields, 15);
  // "#" marks a stub whose secret part is not present, so it cannot sign.
  if (fields.size() >= 15 && serial == "#") return {};
  const std::string_view capabilities = field_at(fields, 12);
  // Case matters: "D" means the whole key is disabled, and the lowercase "s" tested next is this
  // record's own ability to sign, where "S" would speak for the whole key.
  if (capabilities.find('D') != std::string_view::npos || !usable(fields, now)) return {};
  if (capabilities.find('s') == std::string_view::npos) return {};
  // "+" says that the secret key is available; other text here is a token's serial number.
  return {.can_sign = true, .hardware_backed = !serial.empty() && serial != "+"};
}

std::string unescape_user_id(std::string_view field) {
  std::string bytes;
  bytes.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\' || i + 1 >= field.size()) {
      bytes.push_back(c);
      continue;
    }
    const char next = field[i + 1];
    constexpr std::string_view simple = "\\bfnrtv";
    // Matches `simple` position by position, so the two must change together: "n" and the newline
    // are both at index 3.
    constexpr std::string_view simple_bytes = "\\\b\f\n\r\t\v";
    if (const std::size_t at = simple.find(next); at != std::string_view::npos) {
      bytes.push_back(simple_bytes[at]);
      ++i;
      continue;
    }
    // Needs two hex digits: `\x3a` gives 3 * 16 + 10 = 58, a colon, which could not stand
    // unescaped in a field.
    if (next == 'x' && i + 3 < field.size() && hex_digit(field[i + 2]) >= 0 && hex_digit(field[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(field[i + 2]) * 16 + hex_digit(field[i + 3])));
      // The loop's own step makes this four characters in all.
      i += 3;
      continue;
    }
    // An unknown or cut-off escape keeps its backslash, and the next character is handled on its
    // own.
    bytes.push_back(c);
  }
  return bytes;
}

std::vector<git::GpgSigningKey> parse_gpg_colon_listing(std::string_view bytes, std::uint64_t now) {
  // The lines and fields below are views into this string, so it must outlive the loop.
  const std::string text = support::decode_utf8_lossy(bytes);
  std::vector<git::GpgSigningKey> keys;
  std::optional<KeyUnderConstruction> key;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string_view> fields = split_fields(line);
    const std::string_view type = fields.front();
    if (type.size() != 3) continue;
    if (type == "sec") {
      // Closes the previous key before its slot is reused.
      finish(key, keys);
      const SigningMaterial material = signing_material(fields, now);
      key.emplace();
      key->can_sign = material.can_sign;
      key->hardware_backed = material.hardware_backed;
      // Judged apart from can_sign: a primary that cannot sign may still have a subkey that does,
      // but an expired or disabled primary rules out the whole key.
      key->primary_usable =
          usable(fields, now) && (fields.size() < 12 || field_at(fields, 12).find('D') == std::string_view::npos);
      if (fields.size() >= 7) key->expires_at = expiry_of(field_at(fields, 7));
    } else if (type == "ssb" && key) {
      const SigningMaterial material = signing_material(fields, now);
      // Subkeys can only add: an expired one yields empty material and leaves the flags as they
      // are.
      key->can_sign = key->can_sign || material.can_sign;
      key->hardware_backed = key->hardware_backed || material.hardware_backed;
      key->awaiting_fingerprint = false;
    } else if (type == "fpr" && key && key->awaiting_fingerprint) {
      key->fingerprint = std::string(field_at(fields, 10));
      key->awaiting_fingerprint = false;
    } else if (type == "uid" && key && fields.size() >= 10 && usable(fields, now)) {
      // Decoded a second time because unescaping can produce ill-formed bytes, such as the one
      // from `\xff`.
      key->user_ids.push_back(support::decode_utf8_lossy(unescape_user_id(field_at(fields, 10))));
    }
  }
  // The last key has no "sec" after it to close it.
  finish(key, keys);
  return keys;
}

}  // namespace pelmor::git::signing
