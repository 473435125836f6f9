#pragma once
// The records of the signing settings: the listing of the OpenPGP keys that can sign, and the
// signing format in effect for an identity scope.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "git/records/identity_requests.h"
#include "support/record_description.h"

namespace pelmor::git {

// list_gpg_signing_keys: `request_id` is the page's own name for the listing, compared byte for
// byte when the page cancels it.
struct GpgSigningKeysRequest {
  std::string repo_path;
  std::string request_id;
};

// One secret key that can sign now.
struct GpgSigningKey {
  std::string fingerprint;                  // of the primary key, as gpg prints it
  std::vector<std::string> user_ids;        // the valid ones, unescaped, in listing order
  std::optional<std::uint64_t> expires_at;  // of the primary key, seconds since the epoch; absent: never
  bool hardware_backed = false;             // the signing secret lives on a card

  friend bool operator==(const GpgSigningKey&, const GpgSigningKey&) = default;
};

// get_identity_signing_context: the gpg.format in effect for `scope`, now or after a pending change
// of the scope's own file (set to `signing_format`, or removed).
struct IdentitySigningContextRequest {
  std::string repo_path;  // may be blank for the global scope
  IdentityScope scope = IdentityScope::local;
  std::optional<std::string> signing_format;
  bool clear_signing_format = false;
};

struct IdentitySigningContext {
  std::string format;
};

constexpr auto json_description(std::type_identity<GpgSigningKeysRequest>) {
  using R = GpgSigningKeysRequest;
  using support::field;
  return support::record<R>("GpgSigningKeysRequest", field("repoPath", &R::repo_path),
                            field("requestId", &R::request_id));
}

constexpr auto json_description(std::type_identity<GpgSigningKey>) {
  using R = GpgSigningKey;
  using support::field;
  return support::record<R>("GpgSigningKey", field("fingerprint", &R::fingerprint), field("userIds", &R::user_ids),
                            field("expiresAt", &R::expires_at, support::null_when_absent),
                            field("hardwareBacked", &R::hardware_backed));
}

constexpr auto json_description(std::type_identity<IdentitySigningContextRequest>) {
  using R = IdentitySigningContextRequest;
  using support::field;
  // The array form must hold the format (null allowed); the clear flag may be left off its end.
  return support::record<R>("IdentitySigningContextRequest", field("repoPath", &R::repo_path),
                            field("scope", &R::scope),
                            field("signingFormat", &R::signing_format, {.read = support::ReadRule::optional}),
                            field("clearSigningFormat", &R::clear_signing_format, support::defaulted));
}

constexpr auto json_description(std::type_identity<IdentitySigningContext>) {
  using R = IdentitySigningContext;
  return support::record<R>("IdentitySigningContext", support::field("format", &R::format));
}

}  // namespace pelmor::git

// Read and written once, in signing_records.cpp.
namespace pelmor::support {
extern template Decoded<git::GpgSigningKeysRequest> read_json(const nlohmann::json&);
extern template Decoded<git::IdentitySigningContextRequest> read_json(const nlohmann::json&);
extern template std::string write_json(const std::vector<git::GpgSigningKey>&);
extern template std::string write_json(const git::IdentitySigningContext&);
}  // namespace pelmor::support
