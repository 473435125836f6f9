/*
 * Compiles the JSON writers for the four reference lists, so sources that include the header only
 * link to them.
 */
#include "reference_replies.h"
#include "support/json_record.h"

namespace pelmor::support {

template std::string write_json(const std::vector<git::BranchInfo>&);
template std::string write_json(const std::vector<git::TagInfo>&);
template std::string write_json(const std::vector<git::RemoteInfo>&);
template std::string write_json(const std::vector<git::StashEntry>&);

}  // namespace pelmor::support
