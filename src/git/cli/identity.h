#pragma once
// The identity and signing settings of one configuration scope, as the settings window shows and
// edits them: user name and e-mail, signing key and format, allowed-signers file, commit signing.

#include <expected>

#include "git/git_error.h"
#include "git/records/identity_replies.h"
#include "git/records/identity_requests.h"
#include "git/records/operation_results.h"

namespace pelmor::git {

// The scope's own values, includes not followed.
std::expected<GitIdentity, GitError> get_identity(const IdentityRequest& request);

// Writes the fields the request carries, in a fixed order: a blank text or a field named in
// `clearFields` removes the setting. The first failure stops the rest (those before it stay
// written) and is reported with PELMOR_ERROR_IDENTITY_SAVE_FAILED.
std::expected<OperationResult, GitError> set_identity(const SetIdentityRequest& request);

}  // namespace pelmor::git
