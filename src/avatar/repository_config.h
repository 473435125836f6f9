#pragma once
// What the forge sources read of a repository's own configuration file (".git/config" as text,
// without asking git), and the text rules they share for the remotes it names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::avatar {

// ".git/config" of the repository, whole, when ".git" is a folder and the file is UTF-8.
std::optional<std::string> read_repository_config(std::string_view repo_path);

// The values of the lines that begin "url =" (exactly one blank before "="), trimmed, in file order.
std::vector<std::string> url_line_values(std::string_view config_text);

// Whether the host name occurs anywhere in ".git/config", case-sensitively, in any section.
bool remote_matches_host(std::string_view repo_path, std::string_view host);

// `text` without every ".git" at its end ("r.git.git" is "r").
std::string_view without_git_suffixes(std::string_view text);

}  // namespace pelmor::avatar
