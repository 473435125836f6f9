/*
 * Holds the single instantiation of the JSON readers for the patch requests that the header
 * declares extern.
 */
#include "patch_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::ImportPatchRequest> read_json(const nlohmann::json&);
template Decoded<git::ExportPatchRequest> read_json(const nlohmann::json&);
template Decoded<git::ExportCommitPatchRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
