/*
 * Reads submodule settings through `git config` and turns its NUL-separated entries into rows or a
 * name-to-URL map. The listings share one entry parser, which splits a full key into submodule
 * name and key, and one trimming step that makes a blank value the same as none. The ".gitmodules"
 * reader reports a git failure to its caller, while the readers of local URLs answer with nothing.
 */
#include "submodule_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "git/git_runner.h"
#include "git/text_trim.h"
#include "porcelain_output.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view section_prefix = "submodule.";

// `git config --get` exits with 1 when the key is not set, so that code is allowed and its empty
// output becomes nullopt. A failed run and a blank value give the same answer.
std::optional<std::string> trimmed_value(const GitArgumentList& args, const fs::path& repository) {
  auto output = run_git(
      {.kind = GitRunKind::read, .arguments = args, .working_directory = repository, .allowed_exit_codes = {1}});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

// One entry of `git config -z` output: "submodule.<name>.<key>", a line feed and the value. A key
// set without a value has no line feed; a section name may hold dots, blanks and line feeds, so
// the key is what follows the last dot before the first line feed.
struct SubmoduleSetting {
  std::string_view name;
  std::string_view key;
  std::optional<std::string_view> value;
};

std::optional<SubmoduleSetting> submodule_setting(std::string_view entry) {
  const auto line_feed = entry.find('\n');
  const std::string_view full_key = entry.substr(0, line_feed);
  if (!full_key.starts_with(section_prefix)) return std::nullopt;
  const std::string_view rest = full_key.substr(section_prefix.size());
  // Searching from the end keeps dots inside the name: "submodule.libs/v1.2.url" leaves
  // "libs/v1.2.url", which splits into the name "libs/v1.2" and the key "url". A key without a
  // name, such as "submodule.recurse", has no dot left and is skipped.
  const auto dot = rest.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  SubmoduleSetting setting{.name = rest.substr(0, dot), .key = rest.substr(dot + 1)};
  // `value` stays absent for a key without a line feed, which differs from a line feed followed by
  // an empty value.
  if (line_feed != std::string_view::npos) setting.value = entry.substr(line_feed + 1);
  return setting;
}

std::optional<std::string> trimmed(std::optional<std::string_view> value) {
  if (!value || trim(*value).empty()) return std::nullopt;
  return std::string(trim(*value));
}

}  // namespace

std::expected<std::vector<ConfiguredSubmodule>, GitError> collect_configured_submodules(const fs::path& repository) {
  std::error_code missing;
  // A failed look-up also gives false here and so counts as no ".gitmodules".
  if (!fs::exists(repository / ".gitmodules", missing)) return std::vector<ConfiguredSubmodule>{};
  // One listing gives every path, URL and branch; like `git config --get`, the last value of a
  // key counts.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"config", "-z", "--file", ".gitmodules", "--list"},
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<ConfiguredSubmodule> submodules;
  // Keyed by submodule name and joined after the loop, because a section may list its url or
  // branch before its path.
  std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>, std::less<>> urls_branches;
  for (std::string_view entry : nul_records(*output)) {
    auto setting = submodule_setting(entry);
    if (!setting) continue;
    if (setting->key == "path") {
      // The path is taken untrimmed, unlike url and branch, since blanks can be part of a folder
      // name.
      if (setting->value && !setting->value->empty()) {
        submodules.push_back({.name = std::string(setting->name), .path = std::string(*setting->value)});
      }
    } else if (setting->key == "url") {
      // Plain assignment lets a later value replace an earlier one; a later blank one clears it.
      urls_branches[std::string(setting->name)].first = trimmed(setting->value);
    } else if (setting->key == "branch") {
      urls_branches[std::string(setting->name)].second = trimmed(setting->value);
    }
  }
  // The rows come from the path settings, so a section with a url but no path adds none, and a row
  // without url or branch settings keeps both absent.
  for (auto& submodule : submodules) {
    if (auto found = urls_branches.find(submodule.name); found != urls_branches.end()) {
      submodule.url = found->second.first;
      submodule.branch = found->second.second;
    }
  }
  std::ranges::stable_sort(submodules, {}, &ConfiguredSubmodule::path);
  return submodules;
}

std::optional<std::string> get_submodule_local_url(const fs::path& repository, std::string_view name) {
  return trimmed_value({"config", "--get", fmt::format("submodule.{}.url", name)}, repository);
}

std::unordered_map<std::string, std::string> collect_submodule_local_urls(const fs::path& repository) {
  std::unordered_map<std::string, std::string> urls;
  // The pattern also matches keys such as "submodule.recurse" and "submodule.<name>.active"; the
  // parser and the key test below drop them.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"config", "-z", "--get-regexp", R"(^submodule\.)"},
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output) return urls;
  for (std::string_view entry : nul_records(*output)) {
    auto setting = submodule_setting(entry);
    if (!setting || setting->key != "url") continue;
    if (auto url = trimmed(setting->value)) {
      urls.insert_or_assign(std::string(setting->name), std::move(*url));
    } else {
      // A blank value later in the listing takes back the earlier URL, so the map agrees with
      // get_submodule_local_url, where the last value decides.
      urls.erase(std::string(setting->name));
    }
  }
  return urls;
}

}  // namespace pelmor::git
