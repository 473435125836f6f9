/*
 * Compiles the JSON writers for the hook outcomes, one per result type.
 */
#include "hook_outcomes.h"
#include "support/json_record.h"

namespace pelmor::support {

// Each line here matches an extern declaration in the header; without it, callers would fail to
// link.
template std::string write_json(const git::GitHookAttemptResult<git::PushResult>&);
template std::string write_json(const git::GitHookAttemptResult<git::MergeResult>&);
template std::string write_json(const git::GitHookAttemptResult<git::RebaseResult>&);
template std::string write_json(const git::GitHookAttemptResult<git::OperationResult>&);
template std::string write_json(const git::CommitAttemptResult&);

}  // namespace pelmor::support
