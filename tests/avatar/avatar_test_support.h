#pragma once
// What the avatar tests share: a repository whose configuration names a remote, and the endpoints
// of loopback fakes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/avatar_endpoints.h"
#include "git_fixture.h"
#include "loopback_https_server.h"

namespace pelmor::test {

// A repository with the remotes given as (name, URL) pairs.
inline std::filesystem::path repository_with_remotes(GitFixture& fixture, std::string_view name,
                                                     const std::vector<std::pair<std::string, std::string>>& remotes) {
  const auto repository = fixture.init_repository(name);
  for (const auto& [remote, url] : remotes) fixture.git(repository, {"remote", "add", remote, url});
  return repository;
}

// Every fixed source at `origin` (a loopback server), with a short time-out; the Forgejo and
// GitLab sources may ask the loopback names (over https, trusting the tests' authority), while
// "127.0.0.2" stands for a server off their lists.
inline avatar::AvatarEndpoints loopback_endpoints(const std::string& origin) {
  return {.libravatar_origin = origin,
          .github_web_host = "github.test",
          .github_web_origin = origin,
          .github_api_origin = origin,
          .github_no_reply_domain = "users.noreply.github.test",
          .forgejo_hosts = {"localhost", "127.0.0.1"},
          .gitlab_hosts = {"localhost", "127.0.0.1"},
          .certificate_authority = test_certificate_authority(),
          .timeout = std::chrono::milliseconds(2000)};
}

}  // namespace pelmor::test
