/*
 * Holds the explicit instantiations behind the header's extern templates; callers link against
 * these.
 */
#include "identity_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::IdentityRequest> read_json(const nlohmann::json&);
template Decoded<git::SetIdentityRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
