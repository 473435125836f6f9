/*
 * Compiles the JSON readers for the merge, rebase, cherry-pick, revert and reset requests,
 * matching the header's extern declarations one for one.
 */
#include "sequencer_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::MergeRequest> read_json(const nlohmann::json&);
template Decoded<git::RebaseRequest> read_json(const nlohmann::json&);
template Decoded<git::CherryPickRequest> read_json(const nlohmann::json&);
template Decoded<git::RevertCommitRequest> read_json(const nlohmann::json&);
template Decoded<git::ResetRequest> read_json(const nlohmann::json&);

}  // namespace pelmor::support
