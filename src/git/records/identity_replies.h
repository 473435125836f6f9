#pragma once
// The identity and signing setup of one configuration scope (get_identity) and whether SSH
// signatures made with its signing key can be verified (get_ssh_allowed_signer_status). Only ever
// written; every optional field is written as null.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

// The identity and signing settings of one scope, read without following includes. A key that is
// not set is absent.
struct GitIdentity {
  std::optional<std::string> name;             // user.name
  std::optional<std::string> email;            // user.email
  std::optional<std::string> signing_key;      // user.signingkey
  std::optional<std::string> signing_format;   // gpg.format
  std::optional<std::string> ssh_key_path;     // gpg.ssh.allowedSignersFile
  std::optional<bool> commit_signing_enabled;  // commit.gpgsign: true only when Git reports "true"
};

// The state of SSH signature verification for a scope.
enum class SshAllowedSignerReason {
  not_ssh,                       // the scope does not sign with SSH
  missing_signing_key,           // no signing key is configured
  missing_email,                 // no e-mail address, which an allowed-signers line needs
  missing_allowed_signers_file,  // the configured allowed-signers file does not exist
  untrusted_signing_key,         // the signing key is not listed in the allowed-signers file
  trusted,                       // the signing key is listed: verification works
  unresolved_signing_key,        // the signing key's public key cannot be found
};

// Whether the scope's SSH signatures can be verified, and what setup would be needed.
struct SshAllowedSignerStatus {
  bool setup_needed = false;                   // the key still has to be added to the allowed-signers file
  std::optional<std::string> target_path;      // the allowed-signers file checked, that setup would write
  std::optional<std::string> blocking_reason;  // why setup cannot go ahead: one of the codes below
  bool allowed_signers_configured = false;     // gpg.ssh.allowedSignersFile is set
  bool allowed_signers_exists = false;         // the file of target_path exists
  bool signing_key_present = false;            // user.signingkey is set
  bool signing_key_trusted = false;            // the file lists the signing key's public key
  std::optional<std::string> resolved_public_key_fingerprint;  // left absent by this system's readers
  std::optional<SshAllowedSignerReason> reason;                // always set by this system's readers
};

inline constexpr std::string_view ssh_signers_missing_email_code = "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL";
inline constexpr std::string_view ssh_signers_key_unresolved_code =
    "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED";

// What a status reader found in the scope. Facts a state earlier in the table decides without are
// not looked at.
struct SshSignerFacts {
  std::optional<std::string> signing_format;  // gpg.format
  bool signing_key_set = false;               // user.signingkey
  bool email_set = false;                     // user.email
  bool public_key_resolved = false;           // the signing key's public key was found
  bool allowed_signers_configured = false;    // gpg.ssh.allowedSignersFile is set
  std::string target_path;                    // that file, else the scope's default file
  bool allowed_signers_exists = false;
  bool key_listed = false;  // the allowed-signers file lists the public key
};

// The status for the facts, by the first state that applies: not SSH (gpg.format other than "ssh"
// in any case, or unset), no signing key, no e-mail, an unresolved key, no allowed-signers file, a
// file without the key, a file with it.
SshAllowedSignerStatus ssh_allowed_signer_status(const SshSignerFacts& facts);

constexpr auto json_description(std::type_identity<GitIdentity>) {
  using R = GitIdentity;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("GitIdentity", field("name", &R::name, null_when_absent),
                            field("email", &R::email, null_when_absent),
                            field("signingKey", &R::signing_key, null_when_absent),
                            field("signingFormat", &R::signing_format, null_when_absent),
                            field("sshKeyPath", &R::ssh_key_path, null_when_absent),
                            field("commitSigningEnabled", &R::commit_signing_enabled, null_when_absent));
}

constexpr auto json_description(std::type_identity<SshAllowedSignerReason>) {
  using enum SshAllowedSignerReason;
  return support::enumeration<SshAllowedSignerReason>({{not_ssh, "notSsh"},
                                                       {missing_signing_key, "missingSigningKey"},
                                                       {missing_email, "missingEmail"},
                                                       {missing_allowed_signers_file, "missingAllowedSignersFile"},
                                                       {untrusted_signing_key, "untrustedSigningKey"},
                                                       {trusted, "trusted"},
                                                       {unresolved_signing_key, "unresolvedSigningKey"}});
}

constexpr auto json_description(std::type_identity<SshAllowedSignerStatus>) {
  using R = SshAllowedSignerStatus;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "SshAllowedSignerStatus", field("setupNeeded", &R::setup_needed),
      field("targetPath", &R::target_path, null_when_absent),
      field("blockingReason", &R::blocking_reason, null_when_absent),
      field("allowedSignersConfigured", &R::allowed_signers_configured),
      field("allowedSignersExists", &R::allowed_signers_exists), field("signingKeyPresent", &R::signing_key_present),
      field("signingKeyTrusted", &R::signing_key_trusted),
      field("resolvedPublicKeyFingerprint", &R::resolved_public_key_fingerprint, null_when_absent),
      field("reason", &R::reason, null_when_absent));
}

}  // namespace pelmor::git

// Written once, in identity_replies.cpp, for the commands that answer with these records.
namespace pelmor::support {
extern template std::string write_json(const git::GitIdentity&);
extern template std::string write_json(const git::SshAllowedSignerStatus&);
}  // namespace pelmor::support
