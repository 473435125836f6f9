/*
 * Compiles the JSON readers for the branch, remote and tag requests in one place; a record
 * declared extern in the header but not instantiated here leaves its callers unresolved at link
 * time.
 */
#include "reference_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

// The readers differ only in their result type, so a caller has to name the record it wants.
template Decoded<git::BranchRequest> read_json(const nlohmann::json&);
template Decoded<git::SetBranchUpstreamRequest> read_json(const nlohmann::json&);
// Four of the six fields are optional, yet the shortest array form still has six elements:
// ["/r","b",null,null,null,null].
template Decoded<git::CreateBranchRequest> read_json(const nlohmann::json&);
template Decoded<git::DeleteBranchRequest> read_json(const nlohmann::json&);
template Decoded<git::RenameBranchRequest> read_json(const nlohmann::json&);
template Decoded<git::RenameRemoteRequest> read_json(const nlohmann::json&);
template Decoded<git::DeleteRemoteBranchRequest> read_json(const nlohmann::json&);
template Decoded<git::AddRemoteRequest> read_json(const nlohmann::json&);
template Decoded<git::SetRemoteUrlRequest> read_json(const nlohmann::json&);
template Decoded<git::RemoveRemoteRequest> read_json(const nlohmann::json&);
template Decoded<git::PruneRemoteRequest> read_json(const nlohmann::json&);
template Decoded<git::CreateTagRequest> read_json(const nlohmann::json&);
template Decoded<git::DeleteTagRequest> read_json(const nlohmann::json&);
template Decoded<git::PushTagRequest> read_json(const nlohmann::json&);
template Decoded<git::DeleteRemoteTagRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
