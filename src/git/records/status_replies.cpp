/*
 * Instantiates the JSON writers for whole replies; nested records such as DiffHunk go out through
 * their parent's description.
 */
#include "status_replies.h"
#include "support/json_record.h"

namespace pelmor::support {

template std::string write_json(const git::RepoStatus&);
template std::string write_json(const git::FileDiff&);
template std::string write_json(const git::NumstatResult&);
template std::string write_json(const git::SubmoduleRemotePreview&);

}  // namespace pelmor::support
