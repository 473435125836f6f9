#pragma once
// GnuPG's machine-readable listing of secret keys (--with-colons), read into the keys that can sign
// now. Fields are numbered from 1 as in GnuPG's documentation.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "git/records/signing_records.h"

namespace pelmor::git::signing {

// Whether a record (its fields) is valid at `now` (seconds since the epoch): not disabled,
// expired, invalid or revoked by field 2, and not past the expiry of field 7.
bool usable(const std::vector<std::string_view>& fields, std::uint64_t now);

// Whether a key record can sign itself ("s" in field 12, usable, not disabled, its secret present),
// and whether that secret lives on a card (a serial number in field 15).
struct SigningMaterial {
  bool can_sign = false;
  bool hardware_backed = false;
};
SigningMaterial signing_material(const std::vector<std::string_view>& fields, std::uint64_t now);

// Field 10 of a "uid" record with its C-style escapes undone; an unknown escape stays as it is.
std::string unescape_user_id(std::string_view field);

// The keys of the listing whose primary key is usable and that can sign, with their fingerprint,
// in listing order.
std::vector<git::GpgSigningKey> parse_gpg_colon_listing(std::string_view bytes, std::uint64_t now);

}  // namespace pelmor::git::signing
