#pragma once
// The diff and merge tool of the user's global Git configuration, chosen by name in the settings
// window: `diff.tool`, `merge.tool` and the command keys of the tools that need them.

#include <expected>
#include <string>

#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Makes `tool` the global diff and merge tool. The tools' command and path keys are cleared
// first, failures ignored; then its keys are set in order and the first set that fails ends the
// call, leaving those set before it. "Other" clears both tool keys and fails when either could
// not be cleared. WinMerge does not run here and is refused before anything is touched.
std::expected<OperationResult, std::string> set_global_diff_tool(ExternalDiffTool tool);

// The tool named by the global `diff.tool`, letter case aside; "Other" when it is not set or not
// one of the known tools.
std::expected<ExternalDiffTool, std::string> get_global_diff_tool();

}  // namespace pelmor::git
