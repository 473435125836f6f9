#pragma once
// Where the avatar sources are and how their requests go out. The defaults are the public
// services; a test gives its loopback servers and their certificate authority instead.

#include <chrono>
#include <filesystem>
#include <string>

namespace pelmor::avatar {

struct AvatarEndpoints {
  std::string libravatar_origin = "https://seccdn.libravatar.org";
  std::string github_web_host = "github.com";  // recognises GitHub remotes
  std::string github_web_origin = "https://github.com";
  std::string github_api_origin = "https://api.github.com";
  std::string github_no_reply_domain = "users.noreply.github.com";
  std::filesystem::path certificate_authority{};               // empty: the system's store
  std::chrono::milliseconds timeout{std::chrono::seconds(5)};  // per request
};

}  // namespace pelmor::avatar
