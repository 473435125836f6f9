#pragma once
// The whole message of one commit, as amending takes it up and as an unfinished commit's message
// is compared with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::git {

// The message of the commit `revision` names, subject and body, trimmed; absent when git cannot
// show it (HEAD before the first commit).
std::optional<std::string> read_commit_message(const std::filesystem::path& repository, std::string_view revision);

}  // namespace pelmor::git
