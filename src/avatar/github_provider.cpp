/*
 * Turns an address into a GitHub login, and the login into a picture. A no-reply address yields
 * its login without reading the repository. For any other address, fetch reads the configuration,
 * takes owner and name from github_repository and asks the API for one commit by that author. Both
 * ways end in fetch_png_avatar. applies_to only searches the configuration text for the host, so
 * fetch must still cope with finding no usable remote.
 */
#include "avatar/github_provider.h"

#include "avatar/avatar_http.h"
#include "avatar/repository_config.h"
#include "support/unicode_case.h"
#include "support/url.h"
#include "support/white_space.h"

namespace pelmor::avatar {

std::optional<GitHubRepository> github_repository(std::string_view config_text, std::string_view web_host) {
  for (const std::string& value : url_line_values(config_text)) {
    const std::string_view text = value;
    // The slash form is tried before the colon form. Both separators are one character, so size()
    // + 1 below skips host and separator alike: "git@<host>:o/r.git" leaves "o/r", hence owner "o"
    // and name "r".
    auto start = text.find(std::string(web_host) + "/");
    if (start == std::string_view::npos) start = text.find(std::string(web_host) + ":");
    if (start == std::string_view::npos) continue;
    const std::string_view rest = without_git_suffixes(text.substr(start + web_host.size() + 1));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string_view owner = support::trim_white_space(rest.substr(0, slash));
    const std::string_view name = support::trim_white_space(rest.substr(slash + 1));
    if (owner.empty() || name.empty()) continue;
    return GitHubRepository{std::string(owner), std::string(name)};
  }
  return std::nullopt;
}

GitHubProvider::GitHubProvider(const AvatarEndpoints& endpoints)
    : web_host_(endpoints.github_web_host),
      web_origin_(endpoints.github_web_origin),
      api_origin_(endpoints.github_api_origin),
      no_reply_domain_(endpoints.github_no_reply_domain),
      client_(make_avatar_client(endpoints)) {}

bool GitHubProvider::applies_to(const std::string& repo_path) const {
  return remote_matches_host(repo_path, web_host_);
}

std::optional<std::string> GitHubProvider::fetch(std::string_view email, const std::string& repo_path) const {
  const std::string lowered = support::unicode_lower_case(email);
  // The "@" keeps out longer domains that merely end in the same letters. Only the address is
  // lowered here, so no_reply_domain_ has to be configured in lower case.
  if (lowered.ends_with("@" + no_reply_domain_)) {
    // "<id>+<login>@..." since 2017, "<login>@..." before.
    const std::string_view local = std::string_view(lowered).substr(0, lowered.find('@'));
    const auto plus = local.find('+');
    return fetch_png_avatar(plus == std::string_view::npos ? local : local.substr(plus + 1));
  }
  const auto config = read_repository_config(repo_path);
  if (!config) return std::nullopt;
  const auto repository = github_repository(*config, web_host_);
  if (!repository) return std::nullopt;
  const auto answer =
      client_.send({.url = api_origin_ + "/repos/" + support::percent_encoded_component(repository->owner) + "/" +
                           support::percent_encoded_component(repository->name) +
                           "/commits?author=" + support::percent_encoded_component(email) + "&per_page=1",
                    .headers = {{"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}}});
  const auto commits = json_of_success(answer);
  if (!commits || !commits->is_array() || commits->empty()) return std::nullopt;
  const auto& first = commits->front();
  // GitHub sends a null author when no account owns the commit's address. The contains checks must
  // come before [], which on a const object requires the key to exist.
  if (!first.is_object() || !first.contains("author") || !first["author"].is_object()) return std::nullopt;
  const auto& author = first["author"];
  if (!author.contains("login") || !author["login"].is_string()) return std::nullopt;
  return fetch_png_avatar(author["login"].get_ref<const std::string&>());
}

std::optional<std::string> GitHubProvider::fetch_png_avatar(std::string_view login) const {
  return data_url_of(
      client_.send({.url = web_origin_ + "/" + support::percent_encoded_component(login) + ".png?size=64"}));
}

}  // namespace pelmor::avatar
