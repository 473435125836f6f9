#pragma once
// Avatars from GitHub for repositories whose configuration names its web host: a no-reply address
// names its login directly; any other address is looked up through the repository's latest commit
// by that author on GitHub.

#include <optional>
#include <string>
#include <string_view>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_http.h"
#include "avatar/avatar_provider.h"

namespace pelmor::avatar {

// The repository on GitHub that a remote value names ("https://<host>/o/r.git", "git@<host>:o/r").
struct GitHubRepository {
  std::string owner;
  std::string name;
  auto operator<=>(const GitHubRepository&) const = default;
};

// The first "url =" line naming `web_host` that gives an owner and a name.
std::optional<GitHubRepository> github_repository(std::string_view config_text, std::string_view web_host);

class GitHubProvider final : public ConditionalProvider {
 public:
  explicit GitHubProvider(const AvatarEndpoints& endpoints = {});

  bool applies_to(const std::string& repo_path) const override;
  std::optional<std::string> fetch(std::string_view email, const std::string& repo_path) const override;

  // The 64-pixel picture of a login.
  std::optional<std::string> fetch_png_avatar(std::string_view login) const;

 private:
  std::string web_host_;
  std::string web_origin_;
  std::string api_origin_;
  std::string no_reply_domain_;
  AvatarClient client_;
};

}  // namespace pelmor::avatar
