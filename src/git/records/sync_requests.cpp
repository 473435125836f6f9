/*
 * Holds the compiled JSON readers for the sync commands; PullStrategy has no line because it is
 * read as a field of PullStrategyRequest.
 */
#include "sync_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::FetchRequest> read_json(const nlohmann::json&);
template Decoded<git::PushRequest> read_json(const nlohmann::json&);
template Decoded<git::PullBranchRequest> read_json(const nlohmann::json&);
template Decoded<git::PullStrategyRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
