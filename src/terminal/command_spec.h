#pragma once
// A command line of the user's own, split into words the way a shell would quote them but without
// any shell: no variables, globs or redirections, just words.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/launch_records.h"

namespace pelmor::terminal {

// The words of `line`. Single and double quotes group, a backslash takes the next character as it
// is (inside single quotes too), Unicode white space outside quotes separates. An open quote at the
// end is an InvalidCustomCommand error.
std::expected<std::vector<std::string>, LaunchError> split_command_spec(std::string_view line);

}  // namespace pelmor::terminal
