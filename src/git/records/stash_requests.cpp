/*
 * Explicit instantiations that emit the JSON readers the header declares as extern templates.
 */
#include "stash_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::StashRequest> read_json(const nlohmann::json&);
template Decoded<git::StashPushRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
