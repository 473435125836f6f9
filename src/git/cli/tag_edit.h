#pragma once
// Creating and deleting local tags through git.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

// An annotated tag when the message holds more than white space, else a lightweight one; on the
// target when one is given, else on the current head.
std::expected<OperationResult, GitError> create_tag(const CreateTagRequest& request);

std::expected<OperationResult, GitError> delete_tag(const DeleteTagRequest& request);

}  // namespace pelmor::git
