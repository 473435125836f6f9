/*
 * Compiles JSON readers for two signing requests, and JSON writers for a list of signing keys and
 * an identity's signing context.
 */
#include "signing_records.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::GpgSigningKeysRequest> read_json(const nlohmann::json&);
template Decoded<git::IdentitySigningContextRequest> read_json(const nlohmann::json&);
template std::string write_json(const std::vector<git::GpgSigningKey>&);
template std::string write_json(const git::IdentitySigningContext&);

}  // namespace pelmor::support
