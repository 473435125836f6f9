#include "repository_programs.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_runner.h"
#include "git/porcelain_output.h"

namespace pelmor::git {

std::set<std::string> configured_filters(const std::filesystem::path& repository) {
  // Exit code 1: no such key. Reading the configuration runs nothing of it.
  auto output = run_git({.arguments = {"config", "-z", "--name-only", "--get-regexp", "^filter\\."},
                         .working_directory = repository,
                         .allowed_exit_codes = {1},
                         .output = GitOutputForm::bytes});
  std::set<std::string> names;
  if (!output) return names;
  for (std::string_view key : nul_records(*output)) {
    constexpr std::string_view prefix = "filter.";
    const auto last_dot = key.rfind('.');
    if (!key.starts_with(prefix) || last_dot == std::string_view::npos || last_dot < prefix.size()) continue;
    names.emplace(key.substr(prefix.size(), last_dot - prefix.size()));
  }
  return names;
}

EnvironmentPairs programs_off_configuration(const std::filesystem::path& repository, bool filters_off) {
  return programs_off_configuration(filters_off ? configured_filters(repository) : std::set<std::string>{});
}

EnvironmentPairs programs_off_configuration(const std::set<std::string>& filters) {
  std::vector<std::pair<std::string, std::string>> settings = {{"core.fsmonitor", "false"}};
  for (const std::string& name : filters) {
    for (const char* key : {"clean", "smudge", "process"}) settings.emplace_back("filter." + name + "." + key, "");
    settings.emplace_back("filter." + name + ".required", "false");
  }
  EnvironmentPairs pairs = {{"GIT_CONFIG_COUNT", std::to_string(settings.size())}};
  for (std::size_t i = 0; i < settings.size(); ++i) {
    pairs.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    pairs.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  return pairs;
}

}  // namespace pelmor::git
