#pragma once
// Whether git can verify the SSH signatures that one configuration scope makes, and the one-step
// setup that makes it able to: the signing key added to an allowed-signers file that git uses.

#include <expected>
#include <filesystem>
#include <optional>

#include "git/git_error.h"
#include "git/records/identity_replies.h"
#include "git/records/identity_requests.h"
#include "git/records/operation_results.h"

namespace pelmor::git {

// The folder below the program's configuration folder where it keeps the allowed-signers file it
// sets up for each repository. Only the user's own program writes there, so a repository's
// configuration may name a file in it; nothing when the configuration folder is unknown.
std::optional<std::filesystem::path> program_allowed_signers_folder();

// Whether `file`, every link on its way followed, lies inside the program's allowed-signers folder.
bool in_program_allowed_signers_folder(const std::filesystem::path& file);

// What stands between the scope and verifiable SSH signatures. Missing settings are reasons in the
// reply, not errors.
std::expected<SshAllowedSignerStatus, GitError> get_ssh_allowed_signer_status(const IdentityRequest& request);

// Adds "<e-mail> <public key>" to the scope's allowed-signers file (the configured one, else a
// default one, which is then configured), unless the file lists the key already. The repository
// scope's file is the program's own one for that repository, unless the repository names one in
// the program's folder already. Refused with the
// status's blocking code, and for an e-mail address that an allowed-signers file would read as
// several principals or as a pattern.
std::expected<OperationResult, GitError> add_ssh_signing_key_to_allowed_signers(const IdentityRequest& request);

}  // namespace pelmor::git
