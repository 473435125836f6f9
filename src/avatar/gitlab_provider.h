#pragma once
// Avatars from the GitLab servers that the repository's remotes name, when they are listed servers
// (the endpoints' GitLab hosts), asked over https only: the author's latest commit there
// (GraphQL), else the server's avatar of the address (REST). A server off the list is never sent
// the address, as a repository's remote may name any server at all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_http.h"
#include "avatar/avatar_provider.h"
#include "support/url.h"

namespace pelmor::avatar {

// A project on a server: the server's root ("https://host[:port]/") and the project's path
// ("group/project").
struct RemoteProject {
  std::string base_url;
  std::string project_path;
  auto operator<=>(const RemoteProject&) const = default;
};

// The http, https and ssh remotes of the repository on one of `hosts`, as https (ssh ones on the
// default port), each project once, in git's order.
std::vector<RemoteProject> remote_projects(const std::string& repo_path, const std::vector<std::string>& hosts);

class GitLabProvider final : public ConditionalProvider {
 public:
  explicit GitLabProvider(const AvatarEndpoints& endpoints = {});

  bool applies_to(const std::string& repo_path) const override;
  std::optional<std::string> fetch(std::string_view email, const std::string& repo_path) const override;

  // The image at `avatar_url` (absolute, or relative to the server) when the server calls it one.
  std::optional<std::string> download_avatar(std::string_view avatar_url, const std::string& base_url) const;

 private:
  std::optional<std::string> fetch_by_commit(const RemoteProject& project, std::string_view email,
                                             const std::string& commit) const;
  std::optional<std::string> fetch_by_address(const RemoteProject& project, std::string_view email) const;

  std::vector<std::string> hosts_;
  AvatarClient client_;
};

}  // namespace pelmor::avatar
