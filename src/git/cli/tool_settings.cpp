#include "tool_settings.h"

#include <algorithm>
#include <vector>

#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

// As git spells them in its listings: section and name in lower case.
constexpr std::string_view tool_keys = "^(diff\\..+\\.command|(difftool|mergetool)\\..+\\.(cmd|path))$";

// What git's difftool sets as the external diff; a driver's command given it hands the file to the
// tool as any other.
constexpr std::string_view difftool_helper = "git-difftool--helper";

bool user_scope(std::string_view scope) { return scope == "system" || scope == "global"; }
bool repository_scope(std::string_view scope) { return scope == "local" || scope == "worktree"; }

// Reading a configuration starts nothing: no look-up of programs for these runs. Exit code 1: no
// key matched.
std::string listing_of(const std::filesystem::path& repository, GitArgumentList arguments) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = std::move(arguments),
                         .working_directory = repository,
                         .allowed_exit_codes = {1},
                         .output = GitOutputForm::bytes,
                         .shared_programs = read_programs_from_listing({})});
  return output ? std::move(*output) : std::string();
}

}  // namespace

std::optional<std::string> user_tool_setting(const std::filesystem::path& repository, std::string_view key) {
  // Entries "scope NUL value NUL", in the order git reads the files.
  const std::string listing =
      listing_of(repository, {"config", "-z", "--show-scope", "--includes", "--get-all", std::string(key)});
  const auto records = nul_records(listing);
  std::optional<std::string> value;
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    if (user_scope(records[i])) value = std::string(trim(records[i + 1]));
  }
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::expected<GitArgumentList, GitError> tool_overrides_from_listing(std::string_view listing) {
  struct Entry {
    std::string_view scope, key, value;
  };
  std::vector<Entry> entries;
  const auto records = nul_records(listing);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const std::string_view entry = records[i + 1];
    const auto line_end = entry.find('\n');
    entries.push_back({records[i], entry.substr(0, line_end),
                       line_end == std::string_view::npos ? std::string_view() : entry.substr(line_end + 1)});
  }
  GitArgumentList overrides;
  std::vector<std::string_view> done;
  for (const Entry& entry : entries) {
    if (!repository_scope(entry.scope) || std::ranges::find(done, entry.key) != done.end()) continue;
    done.push_back(entry.key);
    if (entry.key.find('=') != std::string_view::npos) {
      return std::unexpected(invalid_input("The repository's own configuration sets " + std::string(entry.key) +
                                           ", which this program cannot set aside for an external tool"));
    }
    std::optional<std::string_view> user;
    for (const Entry& other : entries) {
      if (user_scope(other.scope) && other.key == entry.key) user = other.value;
    }
    const std::string_view none = entry.key.starts_with("diff.") ? difftool_helper : std::string_view();
    overrides.push_back("-c");
    overrides.push_back(std::string(entry.key) + "=" + std::string(user.value_or(none)));
  }
  return overrides;
}

std::expected<GitArgumentList, GitError> repository_tool_overrides(const std::filesystem::path& repository) {
  return tool_overrides_from_listing(
      listing_of(repository, {"config", "-z", "--show-scope", "--includes", "--get-regexp", std::string(tool_keys)}));
}

}  // namespace pelmor::git
