#pragma once
// The records of the ChatGPT account store: the registry of the accounts signed in on this
// installation, one account in it, and an account's OAuth tokens (the plaintext of its sealed
// file). Each is read from an object, keys not listed ignored and a key given twice refused, or from
// the array of all its values in key order; each is written as a compact object in key order.
//
// Tokens are secrets: nothing prints them, and no error text carries them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::ai::chatgpt {

struct Registration {
  std::string id;  // also names the account's token file
  std::string label;
  std::optional<std::string> email;
  std::string issuer;
  std::string subject;
  std::string client_id;
  bool plan_notice_acknowledged = false;
  bool signed_in = false;  // tokens are expected to exist
  std::uint64_t session_revision = 0;

  friend bool operator==(const Registration&, const Registration&) = default;
};

struct Registry {
  std::string host_id;  // empty until the first sign-in gives the installation one
  std::vector<Registration> accounts;

  friend bool operator==(const Registry&, const Registry&) = default;
};

struct Tokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
  std::string scopes;  // separated by white space
  std::uint64_t expires_at = 0;
  std::optional<std::uint64_t> earliest_refresh_at;

  // Whether the grant lets the account's plan be used directly: one of the scopes is
  // "chatgpt.tokens.use.direct".
  bool plan_enabled() const;

  friend bool operator==(const Tokens&, const Tokens&) = default;
};

namespace record_rules {
// Absent or null is none, written as null; the array form holds it like every other value.
inline constexpr support::FieldRules nullable_in_place{.read = support::ReadRule::optional,
                                                       .write = support::WriteRule::null_when_absent};
// Absent is the default; the array form holds it like every other value.
inline constexpr support::FieldRules defaulted_in_place{.read = support::ReadRule::defaulted};
}  // namespace record_rules

constexpr auto json_description(std::type_identity<Registration>) {
  using namespace record_rules;
  return support::record<Registration>(
      "Registration", support::field("id", &Registration::id), support::field("label", &Registration::label),
      support::field("email", &Registration::email, nullable_in_place), support::field("issuer", &Registration::issuer),
      support::field("subject", &Registration::subject), support::field("client_id", &Registration::client_id),
      support::field("plan_notice_acknowledged", &Registration::plan_notice_acknowledged, defaulted_in_place),
      support::field("signed_in", &Registration::signed_in),
      support::field("session_revision", &Registration::session_revision));
}

constexpr auto json_description(std::type_identity<Registry>) {
  return support::record<Registry>("Registry", support::field("host_id", &Registry::host_id),
                                   support::field("accounts", &Registry::accounts));
}

constexpr auto json_description(std::type_identity<Tokens>) {
  using namespace record_rules;
  return support::record<Tokens>(
      "Tokens", support::field("access_token", &Tokens::access_token),
      support::field("refresh_token", &Tokens::refresh_token, nullable_in_place),
      support::field("id_token", &Tokens::id_token, nullable_in_place), support::field("scopes", &Tokens::scopes),
      support::field("expires_at", &Tokens::expires_at),
      support::field("earliest_refresh_at", &Tokens::earliest_refresh_at, nullable_in_place));
}

// The record that `text` holds, or none when it holds none. Why not is not told: the reader's
// text could quote a token.
std::optional<Registry> parse_registry(std::string_view text);
std::optional<Tokens> parse_tokens(std::string_view text);
// The compact JSON object of the record.
std::string registry_json(const Registry& registry);
std::string tokens_json(const Tokens& tokens);

}  // namespace pelmor::ai::chatgpt
