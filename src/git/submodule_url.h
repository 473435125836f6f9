#pragma once
// Git's rule for a submodule URL relative to the repository's remote ("../lib.git").

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmor::git {

// The remote of the checked-out branch, else "origin". Never fails.
std::string default_remote_name(const std::filesystem::path& repository);

// `url` resolved against the default remote's URL (or, without one, the repository's path) when
// it is relative ("." or "..", or starting with "./" or "../"); any other URL unchanged.
std::string resolved_submodule_url(const std::filesystem::path& repository, std::string_view url);

// The two halves of resolved_submodule_url, for callers that resolve many URLs of one repository:
// the base (read once with git) and the resolution against it.
bool is_relative_submodule_url(std::string_view url);
std::string submodule_url_base(const std::filesystem::path& repository);
std::string resolve_submodule_url(std::string base, std::string_view url);

// Cuts `text` before its last ':' or '/' (the separator goes too) and answers whether that was a
// ':'; without either, `text` becomes empty and the answer is false.
bool chop_last_url_component(std::string& text);

}  // namespace pelmor::git
