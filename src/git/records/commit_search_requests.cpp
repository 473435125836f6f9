/*
 * Provides the single compiled JSON reader that the header's extern template declares.
 */
#include "commit_search_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::CommitSearchRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
