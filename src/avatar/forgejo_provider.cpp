/*
 * Finds an author's picture on the Forgejo server that a repository's remote names, provided that
 * server is on the list. The server's address comes from the repository's configuration, read
 * afresh on each call. Three ways are then tried in turn: the account the address itself names, a
 * search for the address, and the account the server ties to a commit by that author. Whichever
 * yields a picture address first has it resolved against the server and fetched through the same
 * restricted client; a way that fails simply hands over to the next.
 */
#include "avatar/forgejo_provider.h"

#include <nlohmann/json.hpp>

#include "avatar/avatar_http.h"
#include "avatar/repository_config.h"
#include "git/git_runner.h"
#include "support/ascii_characters.h"
#include "support/url.h"
#include "support/white_space.h"

namespace pelmor::avatar {
namespace {

std::optional<std::string> base_url_of(std::string_view value) {
  if (const auto separator = value.find("://"); separator != std::string_view::npos) {
    std::string_view authority = value.substr(separator + 3);
    authority = authority.substr(0, authority.find('/'));
    // The last "@" ends the user part, so one inside the user part does not end up in the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Whatever the remote's scheme, the server is asked over https only.
    if (!authority.empty()) return "https://" + std::string(authority);
  }
  const auto at = value.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view after = value.substr(at + 1);
  const auto colon = after.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return "https://" + std::string(after.substr(0, colon));
}

// A member that is a string with more than blanks, trimmed.
std::optional<std::string> avatar_url_in(const nlohmann::json& object) {
  // The order of the tests matters: reading a missing member of a const JSON object with [] is
  // undefined, and get_ref throws on a value that is not a string.
  if (!object.is_object() || !object.contains("avatar_url") || !object["avatar_url"].is_string()) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(object["avatar_url"].get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

struct OwnerAndName {
  std::string owner;
  std::string name;
};

// Owner and name from the first remote value with "://" or "@...:" in it.
std::optional<OwnerAndName> repository_of(std::string_view config_text) {
  // The first value of either form decides. If its path lacks an owner or a name the result is
  // nothing, and later remotes are not tried; just values of neither form are passed over.
  for (const std::string& value : url_line_values(config_text)) {
    const std::string_view text = value;
    std::string_view path;
    if (const auto separator = text.find("://"); separator != std::string_view::npos) {
      const auto slash = text.find('/', separator + 3);
      if (slash == std::string_view::npos) return std::nullopt;
      path = text.substr(slash + 1);
    } else {
      const auto at = text.find('@');
      if (at == std::string_view::npos) continue;
      const auto colon = text.find(':', at + 1);
      if (colon == std::string_view::npos) continue;
      path = text.substr(colon + 1);
    }
    path = support::trim_white_space(path);
    while (path.starts_with('/')) path.remove_prefix(1);
    path = without_git_suffixes(path);
    // The first slash splits: "ann/tools" gives "ann" and "tools", "a/b/c" gives "a" and "b/c".
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view owner = support::trim_white_space(path.substr(0, slash));
    const std::string_view name = support::trim_white_space(path.substr(slash + 1));
    if (owner.empty() || name.empty()) return std::nullopt;
    return OwnerAndName{std::string(owner), std::string(name)};
  }
  return std::nullopt;
}

}  // namespace

// Returns the origin of the first remote whose server is listed, passing over the others. The
// parsed host is compared without its port, while the returned text keeps it. The remaining steps
// all build on this result, so an unlisted server costs neither a request nor a git run.
std::optional<std::string> parse_base_url(std::string_view repo_path, const std::vector<std::string>& hosts) {
  const auto config = read_repository_config(repo_path);
  if (!config) return std::nullopt;
  for (const std::string& value : url_line_values(*config)) {
    auto base = base_url_of(value);
    if (!base) continue;
    const auto parsed = support::parse_url(*base);
    if (parsed && parsed->host && listed_host(*parsed->host, hosts)) return base;
  }
  return std::nullopt;
}

std::string resolve_avatar_url(std::string_view avatar_url, std::string_view base_url) {
  if (avatar_url.starts_with("http://") || avatar_url.starts_with("https://")) return std::string(avatar_url);
  return std::string(base_url) + std::string(avatar_url);
}

std::optional<std::string> login_on_server(std::string_view email, std::string_view host) {
  email = support::trim_white_space(email);
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == email.size()) return std::nullopt;
  const std::string domain = support::ascii_lowered(email.substr(at + 1));
  std::string server_domain = support::ascii_lowered(host);
  // Drops the first label when at least two dots are present: "git.example.org" becomes
  // "example.org", while "codeberg.org" stays whole and is not cut down to "org".
  if (const auto dot = server_domain.find('.');
      dot != std::string::npos && server_domain.find('.', dot + 1) != std::string::npos) {
    server_domain.erase(0, dot + 1);
  }
  // The added dot keeps "notcodeberg.org" from passing as part of "codeberg.org".
  if (domain != server_domain && !domain.ends_with("." + server_domain)) return std::nullopt;
  const std::string_view local = email.substr(0, at);
  const auto plus = local.rfind('+');
  const std::string_view login =
      support::trim_white_space(plus == std::string_view::npos ? local : local.substr(plus + 1));
  // Nothing is left after the plus in an address such as "ann+@codeberg.org".
  if (login.empty()) return std::nullopt;
  return std::string(login);
}

// The same list picks the remotes and binds the client. An empty list would leave the client
// unbound, but then no remote matches and fetch() ends before sending anything.
ForgejoProvider::ForgejoProvider(const AvatarEndpoints& endpoints)
    : hosts_(endpoints.forgejo_hosts), client_(make_avatar_client(endpoints, endpoints.forgejo_hosts)) {}

bool ForgejoProvider::applies_to(const std::string& repo_path) const {
  return parse_base_url(repo_path, hosts_).has_value();
}

std::optional<std::string> ForgejoProvider::fetch(std::string_view email, const std::string& repo_path) const {
  // Read again although applies_to() has just done so: nothing is kept between calls, and the
  // configuration may have changed since.
  const auto base_url = parse_base_url(repo_path, hosts_);
  if (!base_url) return std::nullopt;
  const auto base = support::parse_url(*base_url);
  if (!base || !base->host || base->host->empty()) return std::nullopt;
  // The local git run comes last, so it is spent only when the two ways that need just the server
  // have failed. A picture address whose download fails also counts as a failure here.
  if (auto found = fetch_user(email, *base_url, *base->host)) return found;
  if (auto found = search_users(email, *base_url)) return found;
  return fetch_by_commit_lookup(email, repo_path, *base_url);
}

// The image need not be a PNG: its type is taken from the answer.
std::optional<std::string> ForgejoProvider::fetch_png_as_data_url(const std::string& url) const {
  return fetch_image(client_, url);
}

std::optional<std::string> ForgejoProvider::fetch_user(std::string_view email, const std::string& base_url,
                                                       std::string_view host) const {
  const auto login = login_on_server(email, host);
  if (!login) return std::nullopt;
  const auto user =
      json_of_success(client_.send({.url = base_url + "/api/v1/users/" + support::percent_encoded_component(*login)}));
  if (!user) return std::nullopt;
  const auto avatar_url = avatar_url_in(*user);
  if (!avatar_url) return std::nullopt;
  return fetch_png_as_data_url(resolve_avatar_url(*avatar_url, base_url));
}

std::optional<std::string> ForgejoProvider::search_users(std::string_view email, const std::string& base_url) const {
  auto url = support::parse_url(base_url + "/api/v1/users/search");
  if (!url) return std::nullopt;
  // Two results are enough to tell a single match from several, and the size test below accepts
  // exactly one, so an ambiguous search shows nobody's picture.
  url->query = support::form_urlencoded({{"q", std::string(support::trim_white_space(email))}, {"limit", "2"}});
  const auto answer = json_of_success(client_.send({.url = support::serialise_url(*url)}));
  if (!answer || !answer->is_object()) return std::nullopt;
  // A missing "ok" is accepted; just an explicit false rejects the answer.
  if (answer->contains("ok") && (*answer)["ok"] == false) return std::nullopt;
  if (!answer->contains("data") || !(*answer)["data"].is_array() || (*answer)["data"].size() != 1) return std::nullopt;
  const auto avatar_url = avatar_url_in((*answer)["data"][0]);
  if (!avatar_url) return std::nullopt;
  return fetch_png_as_data_url(resolve_avatar_url(*avatar_url, base_url));
}

// Asks the local history for the newest commit by this address reachable from HEAD, then asks the
// server which account it shows for that commit. This can find accounts whose address the server
// does not reveal in a search. Both the local commit and the server's copy must carry the address
// before a picture is used.
std::optional<std::string> ForgejoProvider::fetch_by_commit_lookup(std::string_view email, const std::string& repo_path,
                                                                   const std::string& base_url) const {
  const auto config = read_repository_config(repo_path);
  if (!config) return std::nullopt;
  const auto repository = repository_of(*config);
  if (!repository) return std::nullopt;
  // A fixed string: an address from the repository's history must not act as a pattern.
  const auto output = git::run_git({.kind = git::GitRunKind::read,
                                    .arguments = {"log", "-n", "1", "--no-show-signature", "--format=%ae%x1f%H",
                                                  "--fixed-strings", "--author=" + std::string(email)},
                                    .working_directory = repo_path});
  if (!output) return std::nullopt;
  const std::string_view all = *output;
  const std::string_view line = support::trim_white_space(all.substr(0, all.find('\n')));
  const auto separator = line.find('\x1f');
  // No matching commit gives empty output, which ends here.
  if (line.empty() || separator == std::string_view::npos) return std::nullopt;
  const std::string_view trimmed_email = support::trim_white_space(email);
  const std::string_view address = support::trim_white_space(line.substr(0, separator));
  const std::string_view commit = support::trim_white_space(line.substr(separator + 1));
  if (address.size() != trimmed_email.size() || !support::equals_ignoring_ascii_case(address, trimmed_email))
    return std::nullopt;

  const auto answer = json_of_success(
      client_.send({.url = base_url + "/api/v1/repos/" + support::percent_encoded_component(repository->owner) + "/" +
                           support::percent_encoded_component(repository->name) + "/git/commits/" +
                           support::percent_encoded_component(commit)}));
  if (!answer || !answer->is_object()) return std::nullopt;
  const nlohmann::json::json_pointer author_email("/commit/author/email");
  // A missing or non-string address becomes an empty text, which then fails the comparison with
  // the author's.
  const std::string commit_email = answer->contains(author_email) && (*answer)[author_email].is_string()
                                       ? (*answer)[author_email].get<std::string>()
                                       : std::string();
  if (commit_email.size() != trimmed_email.size() ||
      !support::equals_ignoring_ascii_case(commit_email, trimmed_email)) {
    return std::nullopt;
  }
  std::optional<std::string> avatar_url;
  // The member may be present but null; avatar_url_in() takes anything but an object as having no
  // picture.
  if (answer->contains("author")) avatar_url = avatar_url_in((*answer)["author"]);
  if (!avatar_url && answer->contains("committer")) avatar_url = avatar_url_in((*answer)["committer"]);
  if (!avatar_url) return std::nullopt;
  return fetch_png_as_data_url(resolve_avatar_url(*avatar_url, base_url));
}

}  // namespace pelmor::avatar
