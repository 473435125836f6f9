/*
 * Finds a picture through the GitLab projects that the remotes name. remote_projects asks git for
 * the remote URLs, reduces each to an https root and a project path, and keeps those on listed
 * hosts. fetch then takes the author's latest local commit and asks each project about it, and
 * falls back to a lookup by address when that gives nothing. Both lookups only produce an avatar
 * URL, which download_avatar resolves, checks with the client and turns into a data URL. Failures
 * at any step become an empty result, so the next project or lookup gets its turn.
 */
#include "avatar/gitlab_provider.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "avatar/avatar_http.h"
#include "avatar/repository_config.h"
#include "git/git_runner.h"
#include "support/ascii_characters.h"
#include "support/json_reply.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::avatar {
namespace {

// sha and authorEmail are requested only so that fetch_by_commit can check that the answer is
// about the commit and the author it asked for.
constexpr std::string_view commit_query =
    "query($project: ID!, $sha: String!) { project(fullPath: $project) { repository { commit(ref: $sha) { sha "
    "authorEmail author { avatarUrl } } } } }";

std::optional<RemoteProject> remote_project(std::string_view value) {
  std::expected<support::Url, std::string> url = std::unexpected(std::string());
  if (value.contains("://")) {
    url = support::parse_url(value);
  } else {
    // The short form "user@host:path".
    const auto colon = value.find(':');
    // A slash before the colon ("./a:b") or a backslash anywhere ("C:\work\r") marks a local path,
    // and nothing after the colon leaves no project to name.
    if (colon == std::string_view::npos || value.substr(0, colon).contains('/') || value.contains('\\') ||
        colon + 1 == value.size()) {
      return std::nullopt;
    }
    url =
        support::parse_url("ssh://" + std::string(value.substr(0, colon)) + "/" + std::string(value.substr(colon + 1)));
  }
  if (!url) return std::nullopt;
  std::string_view path = url->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  path = without_git_suffixes(path);
  if (path.empty()) return std::nullopt;
  // Copied now because path is a view into url, which is reassigned or edited below.
  const std::string project_path(path);
  if (url->scheme == "ssh") {
    if (!url->host || url->host->empty()) return std::nullopt;
    url = support::parse_url("https://" + *url->host + "/");
  } else if (url->scheme == "http") {
    url->scheme = "https";  // the server is asked over https only
  } else if (url->scheme != "https") {
    return std::nullopt;
  }
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  // Credentials written into a remote must not travel with the requests. Dropping them also makes
  // remotes that differ only in user name compare equal.
  url->username.clear();
  url->password.clear();
  url->path = "/";
  url->query.reset();
  url->fragment.reset();
  return RemoteProject{support::serialise_url(*url), project_path};
}

// The author's latest commit on any branch, found by the address as a fixed string.
std::optional<std::string> latest_commit_by(const std::string& repo_path, std::string_view email) {
  // The angle brackets make the pattern cover the whole address rather than a part of it, and
  // fixed strings keep "." and "+" literal. --no-show-signature stops a user's git setting from
  // adding signature text to the one line parsed below.
  auto output =
      git::run_git({.kind = git::GitRunKind::read,
                    .arguments = {"log", "--all", "-n", "1", "--no-show-signature", "--format=%H%x1f%ae",
                                  "--fixed-strings", "--regexp-ignore-case", "--author=<" + std::string(email) + ">"},
                    .working_directory = repo_path,
                    .output = git::GitOutputForm::bytes});
  if (!output || !support::is_valid_utf8(*output)) return std::nullopt;
  const std::string_view line = support::trim_white_space(*output);
  const auto separator = line.find('\x1f');
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view address = line.substr(separator + 1);
  // git's match only selects the commit; the address it printed must still equal the one asked
  // for, apart from ASCII case.
  if (address.size() != email.size() || !support::equals_ignoring_ascii_case(address, email)) return std::nullopt;
  return std::string(line.substr(0, separator));
}

// The JSON of an answer below 400.
std::optional<nlohmann::json> json_below_400(const HttpAnswer& answer) {
  if (!answer || answer->status >= 400) return std::nullopt;
  auto value = support::decode_json_body(*answer);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> endpoint(const std::string& base_url, std::string_view relative,
                                    const std::vector<std::pair<std::string, std::string>>& query) {
  const auto base = support::parse_url(base_url);
  if (!base) return std::nullopt;
  auto url = support::resolve_url(*base, relative);
  if (!url) return std::nullopt;
  url->query = support::form_urlencoded(query);
  return support::serialise_url(*url);
}

}  // namespace

std::vector<RemoteProject> remote_projects(const std::string& repo_path, const std::vector<std::string>& hosts) {
  std::vector<RemoteProject> projects;
  const auto output = git::run_git({.kind = git::GitRunKind::read,
                                    .arguments = {"config", "--get-regexp", "^remote\\..*\\.url$"},
                                    .working_directory = repo_path});
  // A failed git call counts as having no remotes, which makes applies_to false.
  if (!output) return projects;
  std::string_view rest = *output;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = support::trim_white_space(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    auto project = remote_project(support::trim_white_space(line.substr(space + 1)));
    if (!project) continue;
    const auto base = support::parse_url(project->base_url);
    if (!base || !base->host || !listed_host(*base->host, hosts)) continue;
    if (std::ranges::find(projects, *project) == projects.end()) projects.push_back(std::move(*project));
  }
  return projects;
}

GitLabProvider::GitLabProvider(const AvatarEndpoints& endpoints)
    : hosts_(endpoints.gitlab_hosts), client_(make_avatar_client(endpoints, endpoints.gitlab_hosts)) {}

bool GitLabProvider::applies_to(const std::string& repo_path) const {
  return !remote_projects(repo_path, hosts_).empty();
}

std::optional<std::string> GitLabProvider::fetch(std::string_view email, const std::string& repo_path) const {
  const auto projects = remote_projects(repo_path, hosts_);
  // Every project is asked about the commit before any is asked by address, so a commit match on a
  // later remote wins over an address match on an earlier one. Without a local commit by this
  // author only the second round runs.
  if (const auto commit = latest_commit_by(repo_path, email)) {
    for (const auto& project : projects) {
      if (auto found = fetch_by_commit(project, email, *commit)) return found;
    }
  }
  for (const auto& project : projects) {
    if (auto found = fetch_by_address(project, email)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> GitLabProvider::fetch_by_commit(const RemoteProject& project, std::string_view email,
                                                           const std::string& commit) const {
  const nlohmann::ordered_json variables = {{"project", project.project_path}, {"sha", commit}};
  const auto url =
      endpoint(project.base_url, "api/graphql",
               {{"query", std::string(commit_query)}, {"variables", support::write_json_reply(variables)}});
  if (!url) return std::nullopt;
  const auto answer = json_below_400(client_.send({.url = *url}));
  if (!answer) return std::nullopt;
  const nlohmann::json::json_pointer at("/data/project/repository/commit");
  // A pointer lookup is false when any step of the path is missing, so an answer with null data or
  // an unknown project ends here. A null commit passes this test and fails the object test below.
  if (!answer->contains(at)) return std::nullopt;
  const auto& found = (*answer)[at];
  if (!found.is_object()) return std::nullopt;
  const auto text_at = [&](const char* pointer) -> std::optional<std::string> {
    const nlohmann::json::json_pointer member(pointer);
    if (!found.contains(member) || !found[member].is_string()) return std::nullopt;
    return found[member].get<std::string>();
  };
  const auto sha = text_at("/sha");
  const auto author_email = text_at("/authorEmail");
  const auto avatar_url = text_at("/author/avatarUrl");
  // An absent sha compares unequal to commit, so it is refused like a wrong one. A commit without
  // a linked author has no avatarUrl and ends here too.
  if (sha != commit || !author_email || author_email->size() != email.size() ||
      !support::equals_ignoring_ascii_case(*author_email, email) || !avatar_url) {
    return std::nullopt;
  }
  return download_avatar(*avatar_url, project.base_url);
}

std::optional<std::string> GitLabProvider::fetch_by_address(const RemoteProject& project,
                                                            std::string_view email) const {
  const auto url = endpoint(project.base_url, "api/v4/avatar", {{"email", std::string(email)}, {"size", "64"}});
  if (!url) return std::nullopt;
  const auto answer = json_below_400(client_.send({.url = *url}));
  if (!answer || !answer->is_object() || !answer->contains("avatar_url") || !(*answer)["avatar_url"].is_string()) {
    return std::nullopt;
  }
  return download_avatar((*answer)["avatar_url"].get_ref<const std::string&>(), project.base_url);
}

std::optional<std::string> GitLabProvider::download_avatar(std::string_view avatar_url,
                                                           const std::string& base_url) const {
  const std::string_view text = support::trim_white_space(avatar_url);
  if (text.empty()) return std::nullopt;
  const auto base = support::parse_url(base_url);
  if (!base) return std::nullopt;
  const auto url = support::resolve_url(*base, text);
  // The avatar URL comes from the server's answer and may be absolute, naming another host, so the
  // client has to allow the resolved URL before anything is sent.
  if (!url || !client_.may_ask(support::serialise_url(*url))) return std::nullopt;
  const auto answer = client_.send({.url = support::serialise_url(*url)});
  if (!answer || answer->status >= 400 || answer->body.empty()) return std::nullopt;
  const auto content_type = readable_content_type(*answer);
  if (!content_type) return std::nullopt;
  const std::string_view mime_type = mime_type_of(*content_type);
  // A server may answer with a page instead of a picture; "text/html" is refused here even when
  // the status is good.
  if (mime_type.size() < 6 || !mime_type.starts_with("image/")) return std::nullopt;
  return data_url(mime_type, answer->body);
}

}  // namespace pelmor::avatar
