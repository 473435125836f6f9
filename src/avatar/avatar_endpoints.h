#pragma once
// Where the avatar sources are and how their requests go out. The defaults are the public
// services; a test gives its loopback servers and their certificate authority instead.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelmor::avatar {

class AvatarHostGate;

struct AvatarEndpoints {
  std::string libravatar_origin = "https://seccdn.libravatar.org";
  std::string github_web_host = "github.com";  // recognises GitHub remotes
  std::string github_web_origin = "https://github.com";
  std::string github_api_origin = "https://api.github.com";
  std::string github_no_reply_domain = "users.noreply.github.com";
  // The servers the Forgejo and GitLab sources may ask, by host name (any port): the well-known
  // public ones. A repository's remote that names another server gets no request at all (its
  // author's address is sent nowhere), and an image those servers point at elsewhere is not
  // fetched.
  std::vector<std::string> forgejo_hosts = {"codeberg.org"};
  std::vector<std::string> gitlab_hosts = {"gitlab.com",       "gitlab.gnome.org", "gitlab.freedesktop.org",
                                           "salsa.debian.org", "invent.kde.org",   "framagit.org"};
  std::filesystem::path certificate_authority{};               // empty: the system's store
  std::chrono::milliseconds timeout{std::chrono::seconds(5)};  // per request
  // The servers' failures and shares of requests, one for all the sources of a service; null: a
  // source keeps its own.
  std::shared_ptr<AvatarHostGate> hosts{};
};

}  // namespace pelmor::avatar
