#include "remotes.h"

#include <map>
#include <string>
#include <utility>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/text_trim.h"
#include "git/url_password.h"

namespace pelmor::git {

std::expected<std::vector<RemoteInfo>, GitError> get_remotes(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto output = run_git({.kind = GitRunKind::read, .arguments = {"remote", "-v"}, .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));
  std::map<std::string, std::string> urls;
  for (std::string_view line : nonblank_lines(*output)) {
    // "name<TAB>url (fetch)": the URL itself may hold blanks (a local path), so it is what lies
    // between the tab and the marker in parentheses.
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view url = line.substr(tab + 1);
    // A partial clone's fetch line ends in its filter: "url (fetch) [blob:none]".
    if (const std::size_t filter = url.rfind(") ["); filter != std::string_view::npos && url.ends_with(']')) {
      url = url.substr(0, filter + 1);
    }
    if (const std::size_t marker = url.rfind(" ("); marker != std::string_view::npos && url.ends_with(')')) {
      url = url.substr(0, marker);
    }
    url = trim(url);
    if (url.empty()) continue;
    urls.emplace(std::string(trim(line.substr(0, tab))), std::string(url));
  }
  std::vector<RemoteInfo> remotes;
  remotes.reserve(urls.size());
  for (auto& [name, url] : urls) remotes.push_back({.name = name, .url = url_without_password(url)});
  return remotes;
}

}  // namespace pelmor::git
