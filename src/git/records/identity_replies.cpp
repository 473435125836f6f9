/*
 * Reduces the facts about a scope's SSH signing to one status, and compiles the JSON writers for
 * that status and the identity record. The checks form a chain in which the first unmet condition
 * returns, so their order decides which reason is reported.
 */
#include "identity_replies.h"

#include <algorithm>
#include "support/ascii_characters.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

bool is_ssh_format(const std::optional<std::string>& format) {
  return format && support::equals_ignoring_ascii_case(*format, "ssh");
}

}  // namespace

SshAllowedSignerStatus ssh_allowed_signer_status(const SshSignerFacts& facts) {
  using enum SshAllowedSignerReason;
  if (!is_ssh_format(facts.signing_format)) return {.reason = not_ssh};
  if (!facts.signing_key_set) return {.reason = missing_signing_key};
  if (!facts.email_set) {
    // A blocked setup carries a code while setup_needed stays false.
    return {.blocking_reason = std::string(ssh_signers_missing_email_code),
            .signing_key_present = true,
            .reason = missing_email};
  }
  if (!facts.public_key_resolved) {
    return {.blocking_reason = std::string(ssh_signers_key_unresolved_code),
            .signing_key_present = true,
            .reason = unresolved_signing_key};
  }
  // Earlier returns leave target_path absent and allowed_signers_configured false, even when the
  // facts hold values for them.
  SshAllowedSignerStatus status{.target_path = facts.target_path,
                                .allowed_signers_configured = facts.allowed_signers_configured,
                                .signing_key_present = true};
  if (!facts.allowed_signers_exists) {
    status.setup_needed = true;
    // Without a file, a configured path yields missing_allowed_signers_file, but an absent default
    // file only means the key is untrusted.
    status.reason = facts.allowed_signers_configured ? missing_allowed_signers_file : untrusted_signing_key;
    return status;
  }
  status.allowed_signers_exists = true;
  if (!facts.key_listed) {
    status.setup_needed = true;
    status.reason = untrusted_signing_key;
    return status;
  }
  status.signing_key_trusted = true;
  status.reason = trusted;
  return status;
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::GitIdentity&);
template std::string write_json(const git::SshAllowedSignerStatus&);

}  // namespace pelmor::support
