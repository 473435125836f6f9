#pragma once
// One entry of Git's name-status listing of a diff, as every AI context builder reads it: the
// status as Git printed it and the path or, for a rename or a copy, the old and the new path.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"

namespace pelmor::ai {

struct ChangedPath {
  std::string status;              // "M", "A", "D", "R100", "C075", ...
  std::vector<std::string> paths;  // old and new for a status starting with R or C; one otherwise

  // The paths whose content belongs in a diff of the change: a copy's new path only, since its
  // source did not change; both paths of a rename; the one path of anything else.
  std::span<const std::string> diff_paths() const;
  // The paths joined with " -> ", naming the change in context texts and file lists.
  std::string label() const;

  friend bool operator==(const ChangedPath&, const ChangedPath&) = default;
};

// Reads the output of `git diff --name-status -z`. A status that is not UTF-8, a path that is
// not, or a status without its paths: "gitFailed".
std::expected<std::vector<ChangedPath>, AiError> parse_name_status(std::string_view output);

}  // namespace pelmor::ai
