/*
 * Holds the one explicit instantiation of each write_json that the header declares extern, so
 * other users link to it.
 */
#include "cli/startup_action.h"

#include "support/json_record.h"

namespace pelmor::support {

template std::string write_json(const std::optional<cli::CoordinationNotice>&);
template std::string write_json(const cli::ShellStartupAction&);
template std::string write_json(const std::optional<cli::ShellStartupAction>&);

}  // namespace pelmor::support
