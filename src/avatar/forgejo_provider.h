#pragma once
// Avatars from a Forgejo server named by the repository's remotes, when it is one of the listed
// servers (the endpoints' Forgejo hosts), asked over https three ways in turn: the
// user whose login the address carries, a search of users by the address, and the author of the
// repository's latest commit by that address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/avatar_endpoints.h"
#include "avatar/avatar_http.h"
#include "avatar/avatar_provider.h"

namespace pelmor::avatar {

// "https://host[:port]" of the first remote that names one of `hosts` (whatever the remote's own
// scheme: the server is asked over https only).
std::optional<std::string> parse_base_url(std::string_view repo_path, const std::vector<std::string>& hosts);

// An avatar URL as given, when absolute; otherwise appended to the base URL.
std::string resolve_avatar_url(std::string_view avatar_url, std::string_view base_url);

// The login an address names on the server `host`: the local part after its last "+", when the
// address's domain is the server's domain or below it. A host of three or more labels has the
// domain without its first label ("code.example.org" serves "example.org").
std::optional<std::string> login_on_server(std::string_view email, std::string_view host);

class ForgejoProvider final : public ConditionalProvider {
 public:
  explicit ForgejoProvider(const AvatarEndpoints& endpoints = {});

  bool applies_to(const std::string& repo_path) const override;
  std::optional<std::string> fetch(std::string_view email, const std::string& repo_path) const override;

  std::optional<std::string> fetch_png_as_data_url(const std::string& url) const;

 private:
  std::optional<std::string> fetch_user(std::string_view email, const std::string& base_url,
                                        std::string_view host) const;
  std::optional<std::string> search_users(std::string_view email, const std::string& base_url) const;
  std::optional<std::string> fetch_by_commit_lookup(std::string_view email, const std::string& repo_path,
                                                    const std::string& base_url) const;

  std::vector<std::string> hosts_;
  AvatarClient client_;
};

}  // namespace pelmor::avatar
