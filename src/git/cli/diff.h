#pragma once
// The diff of one working-tree or index file for display: hunks of typed, numbered lines, whether
// the change is binary, the file's line endings and a label of its type.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.h"
#include "git/records/status_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The working tree against the index, or with `staged` the index against HEAD. A file new to the
// index or untracked shows its whole content as added. Fails on the request's paths, on a
// submodule path and on a failed diff run; every other read that fails only leaves its field empty.
std::expected<FileDiff, GitError> get_diff(const DiffRequest& request);

// The hunks of unified diff text, in order; lines before the first "@@" line, and the header
// lines of each later file patch, are not read. A
// combined diff (a conflicted file: "@@@" headers, a prefix column a side) is read as one: a line
// that some side lacks is added, one the result lacks is removed, the old numbers are the first
// side's.
std::vector<DiffHunk> parse_diff_hunks(std::string_view diff);

// A diff that shows all of `content` as added, in one hunk.
FileDiff synthetic_new_file_diff(std::string path, std::string_view content, LineEndingStyle style,
                                 std::optional<std::string> label);

}  // namespace pelmor::git
