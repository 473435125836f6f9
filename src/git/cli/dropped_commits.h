#pragma once
// What a rebase leaves out. git drops a commit whose change is already in the new base, saying so
// in some cases and nothing in others (a conflict resolved to what the base has); the reply tells it
// either way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::git {

// git's own lines, as it wrote them, that say it left a commit out.
std::vector<std::string> dropped_commit_lines(std::string_view output);

// Before a `rebase --continue`: the stopped commit ("<short id> <subject>") the continue will leave
// out because its resolution stages nothing over HEAD; nothing when the stop is not such a pick.
std::optional<std::string> commit_continue_drops(const std::filesystem::path& repository);

// `message`, then git's lines on what it left out, else the commit the continue was to leave out.
std::string with_dropped_commits(std::string message, std::string_view output,
                                 const std::optional<std::string>& expected_drop);

}  // namespace pelmor::git
