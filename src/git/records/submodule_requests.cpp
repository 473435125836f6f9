/*
 * Compiles the submodule readers; one declared extern but left out here fails at link time.
 */
#include "submodule_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::SubmoduleActionRequest> read_json(const nlohmann::json&);
template Decoded<git::SubmoduleApplyRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
