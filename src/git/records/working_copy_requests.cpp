/*
 * Generates the JSON code for the working-copy records in one place, so files that include the
 * header link to it instead of instantiating it again.
 */
#include "working_copy_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::RepoRequest> read_json(const nlohmann::json&);
template Decoded<git::FileRequest> read_json(const nlohmann::json&);
template Decoded<git::DiffRequest> read_json(const nlohmann::json&);
template Decoded<git::NumstatRequest> read_json(const nlohmann::json&);
template Decoded<git::HunkStageRequest> read_json(const nlohmann::json&);
template Decoded<git::StageFilesRequest> read_json(const nlohmann::json&);
template Decoded<git::CommitRequest> read_json(const nlohmann::json&);
template Decoded<git::CommitFilesRequest> read_json(const nlohmann::json&);
template Decoded<git::CommitDetailsRequest> read_json(const nlohmann::json&);
template Decoded<git::ExternalDiffRequest> read_json(const nlohmann::json&);
// A bare enumeration rather than a record, read as a whole argument, so it needs its own reader.
template Decoded<git::ExternalDiffTool> read_json(const nlohmann::json&);
// Uses the same name table as the reader: `other` is written as "Other".
template std::string write_json(const git::ExternalDiffTool&);

}  // namespace pelmor::support
