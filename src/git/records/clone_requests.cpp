/*
 * Compiles the JSON readers and writers that the header declares extern; a new instantiation needs
 * its line in both places.
 */
#include "clone_requests.h"
#include "support/json_record.h"

namespace pelmor::support {

template Decoded<git::CloneRequest> read_json(const nlohmann::json&);
template Decoded<git::LocalCopyRequest> read_json(const nlohmann::json&);
template Decoded<git::CloneWindowStartupOptions> read_json(const nlohmann::json&);
template std::string write_json(const git::CloneWindowStartupOptions&);
template std::string write_json(const std::optional<git::CloneWindowStartupOptions>&);

}  // namespace pelmor::support
