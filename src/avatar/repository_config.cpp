/*
 * Reads the configuration as plain text, line by line, without sections or includes.
 * url_line_values therefore returns the url lines of any section, and callers have to pick out
 * those that name their host.
 */
#include "avatar/repository_config.h"

#include <algorithm>
#include <filesystem>

#include "git/file_reads.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::avatar {

std::optional<std::string> read_repository_config(std::string_view repo_path) {
  const std::filesystem::path git_folder = std::filesystem::path(repo_path) / ".git";
  std::error_code error;
  // In a linked worktree ".git" is a file, so the result is empty. The error_code overload reports
  // a missing path as false instead of throwing.
  if (!std::filesystem::is_directory(git_folder, error)) return std::nullopt;
  auto bytes = git::read_file_bytes(git_folder / "config", {.follow_link = true});
  if (!bytes || !support::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::vector<std::string> url_line_values(std::string_view config_text) {
  std::vector<std::string> values;
  while (!config_text.empty()) {
    const auto end = config_text.find('\n');
    std::string_view line = config_text.substr(0, end);
    config_text = end == std::string_view::npos ? std::string_view() : config_text.substr(end + 1);
    line = support::trim_white_space(line);
    // "url =" is five characters long; "pushurl = x" and "url=x" do not begin with it and are
    // skipped.
    if (line.starts_with("url =")) values.emplace_back(support::trim_white_space(line.substr(5)));
  }
  return values;
}

bool remote_matches_host(std::string_view repo_path, std::string_view host) {
  const auto text = read_repository_config(repo_path);
  return text && text->contains(host);
}

std::string_view without_git_suffixes(std::string_view text) {
  while (text.ends_with(".git")) text.remove_suffix(4);
  return text;
}

}  // namespace pelmor::avatar
