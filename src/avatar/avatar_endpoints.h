#pragma once
// Where the avatar sources are and how their requests go out. The defaults are the public
// services; a test gives its loopback servers and their certificate authority instead.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace pelmor::avatar {

class AvatarHostGate;

struct AvatarEndpoints {
  std::string libravatar_origin = "https://seccdn.libravatar.org";
  std::string github_web_host = "github.com";  // recognises GitHub remotes
  std::string github_web_origin = "https://github.com";
  std::string github_api_origin = "https://api.github.com";
  std::string github_no_reply_domain = "users.noreply.github.com";
  std::filesystem::path certificate_authority{};               // empty: the system's store
  std::chrono::milliseconds timeout{std::chrono::seconds(5)};  // per request
  // The servers' failures and shares of requests, one for all the sources of a service; null: a
  // source keeps its own.
  std::shared_ptr<AvatarHostGate> hosts{};
};

}  // namespace pelmor::avatar
