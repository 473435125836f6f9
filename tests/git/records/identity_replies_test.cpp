/*
 * Checks how facts about a user's SSH signing setup turn into one status reply, and how a git
 * identity is written. The status test starts from facts under which all is well, spoils one or
 * two of them per case and compares the whole reply. Cases with two spoiled facts settle which
 * state wins, so together they fix the order of the checks: format, signing key, e-mail, resolved
 * public key, then the allowed signers file and its content.
 */
#include "git/records/identity_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

using support::write_json;

// Facts under which verification works: every later state's fact holds.
SshSignerFacts trusted_facts() {
  // The base of each case. A fact added to SshSignerFacts that must hold for a trusted key has to
  // be set here too, or the trusted cases stop being trusted.
  return {.signing_format = "ssh",
          .signing_key_set = true,
          .email_set = true,
          .public_key_resolved = true,
          .allowed_signers_configured = true,
          .target_path = "/home/a/.ssh/allowed_signers",
          .allowed_signers_exists = true,
          .key_listed = true};
}

TEST(IdentityReplies, SignerStatusFollowsTheFirstStateThatApplies) {
  struct Case {
    std::string name;
    // A plain function pointer is enough, because the lambdas capture nothing and change only the
    // facts they are handed.
    void (*change)(SshSignerFacts&);
    std::string json;
  };
  // States found before the file is looked at report no target path and give false for the file,
  // even where the facts say otherwise. With openpgp the key is reported as absent too, although
  // signing_key_set is true. setupNeeded is true only in the last three cases, where the path is
  // known and the file or the key in it is missing.
  const std::vector<Case> cases = {
      {"trusted", [](SshSignerFacts&) {},
       R"({"setupNeeded":false,"targetPath":"/home/a/.ssh/allowed_signers","blockingReason":null,)"
       R"("allowedSignersConfigured":true,"allowedSignersExists":true,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":true,"resolvedPublicKeyFingerprint":null,"reason":"trusted"})"},
      {"capital SSH is SSH", [](SshSignerFacts& f) { f.signing_format = "SSH"; },
       R"({"setupNeeded":false,"targetPath":"/home/a/.ssh/allowed_signers","blockingReason":null,)"
       R"("allowedSignersConfigured":true,"allowedSignersExists":true,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":true,"resolvedPublicKeyFingerprint":null,"reason":"trusted"})"},
      {"openpgp", [](SshSignerFacts& f) { f.signing_format = "openpgp"; },
       R"({"setupNeeded":false,"targetPath":null,"blockingReason":null,"allowedSignersConfigured":false,)"
       R"("allowedSignersExists":false,"signingKeyPresent":false,"signingKeyTrusted":false,)"
       R"("resolvedPublicKeyFingerprint":null,"reason":"notSsh"})"},
      {"format unset, nothing else either", [](SshSignerFacts& f) { f = {}; },
       R"({"setupNeeded":false,"targetPath":null,"blockingReason":null,"allowedSignersConfigured":false,)"
       R"("allowedSignersExists":false,"signingKeyPresent":false,"signingKeyTrusted":false,)"
       R"("resolvedPublicKeyFingerprint":null,"reason":"notSsh"})"},
      {"no key before no e-mail",
       [](SshSignerFacts& f) {
         // Either fact alone would stop the setup; the reply names the key, so that check comes
         // first. It gives no blocking reason, unlike the next two cases.
         f.signing_key_set = false;
         f.email_set = false;
       },
       R"({"setupNeeded":false,"targetPath":null,"blockingReason":null,"allowedSignersConfigured":false,)"
       R"("allowedSignersExists":false,"signingKeyPresent":false,"signingKeyTrusted":false,)"
       R"("resolvedPublicKeyFingerprint":null,"reason":"missingSigningKey"})"},
      {"no e-mail before an unresolved key",
       [](SshSignerFacts& f) {
         // The key now counts as present, and the reply carries a blocking reason while
         // setupNeeded stays false.
         f.email_set = false;
         f.public_key_resolved = false;
       },
       R"({"setupNeeded":false,"targetPath":null,)"
       R"("blockingReason":"PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL","allowedSignersConfigured":false,)"
       R"("allowedSignersExists":false,"signingKeyPresent":true,"signingKeyTrusted":false,)"
       R"("resolvedPublicKeyFingerprint":null,"reason":"missingEmail"})"},
      {"unresolved key before a missing file",
       [](SshSignerFacts& f) {
         // Were the file checked first, this would ask for setup; the unresolved key blocks it
         // instead and hides the target path.
         f.public_key_resolved = false;
         f.allowed_signers_exists = false;
       },
       R"({"setupNeeded":false,"targetPath":null,)"
       R"("blockingReason":"PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED",)"
       R"("allowedSignersConfigured":false,"allowedSignersExists":false,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":false,"resolvedPublicKeyFingerprint":null,"reason":"unresolvedSigningKey"})"},
      {"configured file missing", [](SshSignerFacts& f) { f.allowed_signers_exists = false; },
       R"({"setupNeeded":true,"targetPath":"/home/a/.ssh/allowed_signers","blockingReason":null,)"
       R"("allowedSignersConfigured":true,"allowedSignersExists":false,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":false,"resolvedPublicKeyFingerprint":null,"reason":"missingAllowedSignersFile"})"},
      {"default file missing",
       [](SshSignerFacts& f) {
         // Differs from the case before only in that no file is configured. The reason changes
         // from missingAllowedSignersFile to untrustedSigningKey, yet both ask for setup at the
         // same path.
         f.allowed_signers_configured = false;
         f.allowed_signers_exists = false;
       },
       R"({"setupNeeded":true,"targetPath":"/home/a/.ssh/allowed_signers","blockingReason":null,)"
       R"("allowedSignersConfigured":false,"allowedSignersExists":false,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":false,"resolvedPublicKeyFingerprint":null,"reason":"untrustedSigningKey"})"},
      {"file without the key", [](SshSignerFacts& f) { f.key_listed = false; },
       R"({"setupNeeded":true,"targetPath":"/home/a/.ssh/allowed_signers","blockingReason":null,)"
       R"("allowedSignersConfigured":true,"allowedSignersExists":true,"signingKeyPresent":true,)"
       R"("signingKeyTrusted":false,"resolvedPublicKeyFingerprint":null,"reason":"untrustedSigningKey"})"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that what one spoils does not reach the next.
    SshSignerFacts facts = trusted_facts();
    c.change(facts);
    EXPECT_EQ(write_json(ssh_allowed_signer_status(facts)), c.json) << c.name;
  }
  SshSignerFacts almost = trusted_facts();
  // Letter case is ignored, as the SSH case shows, but the whole word must match: a check of the
  // first three letters would take this for ssh.
  almost.signing_format = "sshx";
  EXPECT_EQ(ssh_allowed_signer_status(almost).reason, SshAllowedSignerReason::not_ssh);
}

TEST(IdentityReplies, IdentityOfAnEmptyScopeIsAllNull) {
  EXPECT_EQ(write_json(GitIdentity{}),
            R"({"name":null,"email":null,"signingKey":null,"signingFormat":null,"sshKeyPath":null,)"
            R"("commitSigningEnabled":null})");
  // Signing switched off is written as false and signing not set as null, so a reader can tell the
  // two apart.
  EXPECT_EQ(write_json(GitIdentity{.name = "Ana", .signing_format = "ssh", .commit_signing_enabled = false}),
            R"({"name":"Ana","email":null,"signingKey":null,"signingFormat":"ssh","sshKeyPath":null,)"
            R"("commitSigningEnabled":false})");
}

}  // namespace
}  // namespace pelmor::git
