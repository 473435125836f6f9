/*
 * Compiles the JSON readers for the patch, identity and submodule requests, which the header only
 * declares as extern templates.
 */
#include "patch_identity_submodule_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

// Each line answers an extern declaration in the header; drop one and its callers can fail to
// link.
template Decoded<git::ImportPatchRequest> read_json(const nlohmann::json&);
template Decoded<git::ExportPatchRequest> read_json(const nlohmann::json&);
template Decoded<git::ExportCommitPatchRequest> read_json(const nlohmann::json&);
template Decoded<git::IdentityRequest> read_json(const nlohmann::json&);
template Decoded<git::SetIdentityRequest> read_json(const nlohmann::json&);
template Decoded<git::SubmoduleActionRequest> read_json(const nlohmann::json&);
template Decoded<git::SubmoduleApplyRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
