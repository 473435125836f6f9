/*
 * Explicitly instantiates the JSON writer for the start-up action, plain and optional.
 */
#include "shell/startup_action.h"

namespace pelmor::support {

template std::string write_json(const shell::ShellStartupAction&);
template std::string write_json(const std::optional<shell::ShellStartupAction>&);

}  // namespace pelmor::support
