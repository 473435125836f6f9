#pragma once
// Staging and unstaging one hunk of a file's diff, byte for byte: carriage returns and bytes that
// are not UTF-8 reach the index as they are in the file.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// A diff cut into the lines before its first hunk and its hunks, each with its own line ends.
struct DiffPatchParts {
  std::string header;
  std::vector<std::string> hunks;  // each from its "@@" line up to the next one, a patch or the end
  // Each hunk's own file patch header: `header`, or a later patch's (a type change is two patches).
  std::vector<std::string> hunk_headers;
};

// Cuts only at "\n"; every other byte stays where it is.
DiffPatchParts split_diff_patch(std::string_view diff);

// Applies hunk `hunkIndex` of the work tree's changes to the index; the work tree is not touched.
std::expected<OperationResult, GitError> stage_hunk(const HunkStageRequest& request);

// Takes hunk `hunkIndex` of the index's changes against HEAD back out of the index.
std::expected<OperationResult, GitError> unstage_hunk(const HunkStageRequest& request);

}  // namespace pelmor::git
