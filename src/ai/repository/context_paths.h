#pragma once
// What may leave the machine: every path of a change is tested against the names that usually hold
// secrets and against the user's exclusion patterns before any of its content is read.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/repository/changed_path.h"

namespace pelmor::ai {

// True for a file that usually holds credentials or keys (".env", "id_rsa", "*.pem", anything in
// ".ssh", ...). Backslashes count as slashes and ASCII letters case-insensitively.
bool is_sensitive_path(std::string_view path);

// True when a pattern matches the whole path. Patterns are trimmed and blank ones skipped; "?" is
// one byte, "*" any run of bytes including slashes; backslashes count as slashes on both sides;
// matching is case-sensitive.
bool excluded_path(std::string_view path, const std::vector<std::string>& patterns);

struct ContextPaths {
  std::vector<ChangedPath> included;
  std::vector<ChangedPath> excluded;  // a sensitive or excluded path on either side of a rename or copy
};

// Splits the changes, each list in the input's order.
ContextPaths split_context_paths(std::vector<ChangedPath> changes, const std::vector<std::string>& patterns);

// A repository-relative path from a request as it is matched, passed to git and opened: "." and
// empty segments inside it dropped, so "config/./app.yml" is matched as "config/app.yml". A leading
// "./" or "/" stays, for safe_repository_file to refuse.
std::string normalise_repository_path(std::string_view path);

}  // namespace pelmor::ai
