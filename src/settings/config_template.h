#pragma once
// The commented text a new configuration file starts from: every stored setting but rowStriping at
// its default, each after the lines that explain it, and the AI block as [extensions.ai]. Also the
// reference from which a key missing in an existing file takes its comment lines.

#include <string>

namespace pelmor::settings {

std::string config_template();

}  // namespace pelmor::settings
