#include "submodule_config.h"

#include <fmt/format.h>

#include <algorithm>

#include "git/git_runner.h"
#include "git/text_trim.h"
#include "porcelain_output.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> trimmed_value(const GitArgumentList& args, const fs::path& repository) {
  auto output = run_git({.arguments = args, .working_directory = repository, .allowed_exit_codes = {1}});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

}  // namespace

std::expected<std::vector<ConfiguredSubmodule>, GitError> collect_configured_submodules(const fs::path& repository) {
  std::error_code missing;
  if (!fs::exists(repository / ".gitmodules", missing)) return std::vector<ConfiguredSubmodule>{};
  // -z writes each entry as the key, a line feed and the value: a section name or a path may hold
  // blanks, so neither can be split off at white space.
  auto output =
      run_git({.arguments = {"config", "-z", "--file", ".gitmodules", "--get-regexp", R"(^submodule\..*\.path$)"},
               .working_directory = repository,
               .allowed_exit_codes = {1}});
  if (!output) return std::unexpected(std::move(output.error()));
  constexpr std::string_view prefix = "submodule.";
  constexpr std::string_view suffix = ".path";
  std::vector<ConfiguredSubmodule> submodules;
  for (std::string_view entry : nul_records(*output)) {
    const auto line_feed = entry.find('\n');
    if (line_feed == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, line_feed);
    const std::string_view path = entry.substr(line_feed + 1);
    if (path.empty() || key.size() < prefix.size() + suffix.size() || !key.starts_with(prefix) ||
        !key.ends_with(suffix)) {
      continue;
    }
    ConfiguredSubmodule submodule{
        .name = std::string(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size())),
        .path = std::string(path),
    };
    submodule.url = get_gitmodules_value(repository, submodule.name, "url");
    submodule.branch = get_gitmodules_value(repository, submodule.name, "branch");
    submodules.push_back(std::move(submodule));
  }
  std::ranges::stable_sort(submodules, {}, &ConfiguredSubmodule::path);
  return submodules;
}

std::optional<std::string> get_gitmodules_value(const fs::path& repository, std::string_view name,
                                                std::string_view key) {
  return trimmed_value({"config", "--file", ".gitmodules", "--get", fmt::format("submodule.{}.{}", name, key)},
                       repository);
}

std::optional<std::string> get_submodule_local_url(const fs::path& repository, std::string_view name) {
  return trimmed_value({"config", "--get", fmt::format("submodule.{}.url", name)}, repository);
}

}  // namespace pelmor::git
