#pragma once
// The argument records of the commands that read and change the identity and signing settings of
// one configuration scope. Each is read from the argument `request` in object or array form and
// never written. The records hold the values as received; the commands trim, check and normalise
// them.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// A configuration scope.
enum class IdentityScope {
  local,   // the repository's own configuration
  global,  // the user's global configuration
};

// One identity setting, as `clearFields` names it; each stands for the field of the same key.
enum class IdentityField { name, email, signing_key, signing_format, ssh_key_path, commit_signing_enabled };

// The scope whose identity is read, or whose allowed-signers setup is checked or completed
// (get_identity, get_ssh_allowed_signer_status, add_ssh_signing_key_to_allowed_signers).
struct IdentityRequest {
  std::string repo_path;  // with the global scope it may be blank: the commands then work from the current folder
  IdentityScope scope = IdentityScope::local;
};

// The identity settings to change in one scope (set_identity). A setting named in `clear_fields`
// is removed whatever its field holds; an empty field leaves it unchanged; a blank text removes it.
struct SetIdentityRequest {
  std::string repo_path;
  IdentityScope scope = IdentityScope::local;
  std::optional<std::string> name;             // user.name
  std::optional<std::string> email;            // user.email
  std::optional<std::string> signing_key;      // user.signingkey
  std::optional<std::string> signing_format;   // gpg.format
  std::optional<std::string> ssh_key_path;     // gpg.ssh.allowedSignersFile
  std::optional<bool> commit_signing_enabled;  // commit.gpgsign
  std::vector<IdentityField> clear_fields;
};

constexpr auto json_description(std::type_identity<IdentityScope>) {
  using enum IdentityScope;
  return support::enumeration<IdentityScope>(
      {{local, "Local"}, {global, "Global"}},
      {{local, "Local"}, {local, "local"}, {global, "Global"}, {global, "global"}});
}

constexpr auto json_description(std::type_identity<IdentityField>) {
  using enum IdentityField;
  return support::enumeration<IdentityField>({{name, "name"},
                                              {email, "email"},
                                              {signing_key, "signingKey"},
                                              {signing_format, "signingFormat"},
                                              {ssh_key_path, "sshKeyPath"},
                                              {commit_signing_enabled, "commitSigningEnabled"}});
}

constexpr auto json_description(std::type_identity<IdentityRequest>) {
  using R = IdentityRequest;
  using support::field;
  return support::record<R>("IdentityRequest", field("repoPath", &R::repo_path), field("scope", &R::scope));
}

constexpr auto json_description(std::type_identity<SetIdentityRequest>) {
  using R = SetIdentityRequest;
  using support::field;
  // Absent or null leaves the field empty; the array form needs it.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>("SetIdentityRequest", field("repoPath", &R::repo_path), field("scope", &R::scope),
                            field("name", &R::name, optional), field("email", &R::email, optional),
                            field("signingKey", &R::signing_key, optional),
                            field("signingFormat", &R::signing_format, optional),
                            field("sshKeyPath", &R::ssh_key_path, optional),
                            field("commitSigningEnabled", &R::commit_signing_enabled, optional),
                            field("clearFields", &R::clear_fields, support::defaulted));
}

}  // namespace pelmor::git

// Read once, in identity_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::IdentityRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SetIdentityRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
