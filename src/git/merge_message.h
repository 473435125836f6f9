#pragma once
// What the message git prepares for a merge (MERGE_MSG) says about the merge.

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The branch the first line of `message` names: "Merge branch '<name>'..." or "Merge
// remote-tracking branch '<name>'...", the name taken up to the next apostrophe, or to the end of
// the line, and trimmed of ASCII white space. Absent for any other first line or an empty name.
std::optional<std::string> merge_message_branch(std::string_view message);

}  // namespace pelmor::git
