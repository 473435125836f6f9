/*
 * Instantiates the JSON reader for the three request records and the writer for the four replies;
 * the header's extern template declarations rely on these definitions, so the two lists must stay
 * in step.
 */
#include "ai/conflicts/conflict_records.h"

#include "support/json_record.h"

namespace pelmor::support {
template Decoded<ai::ResolveConflictWithAiRequest> read_json(const nlohmann::json&);
template Decoded<ai::ApplyAiConflictProposalRequest> read_json(const nlohmann::json&);
template Decoded<ai::RegenerateAiConflictRegionsRequest> read_json(const nlohmann::json&);
template std::string write_json(const ai::AiConflictProposalResult&);
template std::string write_json(const ai::AiConflictResolutionResult&);
template std::string write_json(const ai::AiConflictBatchUndoResult&);
template std::string write_json(const ai::AiConflictEligibility&);
}  // namespace pelmor::support
