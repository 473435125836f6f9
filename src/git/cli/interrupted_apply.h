#pragma once
// What a git apply that was ended before it finished left in the work tree, and how to bring the
// files back, told from git's status before and after it.

#include <string>
#include <string_view>

namespace pelmor::git {

// The lines added to the failure of an interrupted apply, from `git status --porcelain=v1 -z
// --untracked-files=all` before (`before`) and after (`after`) it; `three_way` when the apply
// also wrote the index (and began from no tracked changes).
std::string interrupted_apply_report(std::string_view before, std::string_view after, bool three_way);

}  // namespace pelmor::git
