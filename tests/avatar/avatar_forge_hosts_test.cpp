// What a repository's remotes can make the forge look-ups do: a remote names any server it likes,
// and the look-ups send that server the author's address. Only the listed servers are asked, over
// https only, and only images on them are fetched. Every server here records each request that
// reaches it, and the ones that must stay silent are checked for none.
#include <gtest/gtest.h>

#include <string>

#include "avatar/avatar_service.h"
#include "avatar_test_support.h"
#include "git_fixture.h"
#include "loopback_https_server.h"

namespace pelmor::avatar {
namespace {

using settings::AvatarProviderMode;
using test::LoopbackServer;

// A server that answers as Forgejo and GitLab both would, pointing at `image_url` for the avatar.
void serve_forge(LoopbackServer& server, const std::string& image_url) {
  const std::string user = R"({"avatar_url":")" + image_url + R"("})";
  server.server().Get(R"(/api/v1/users/search)", [user](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"ok":true,"data":[)" + user + "]}", "application/json");
  });
  server.server().Get(R"(/api/v1/users/.*)", [user](const httplib::Request&, httplib::Response& response) {
    response.set_content(user, "application/json");
  });
  server.server().Get("/api/v4/avatar", [user](const httplib::Request&, httplib::Response& response) {
    response.set_content(user, "application/json");
  });
  server.server().Get(R"(/avatars/.*)", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("PNG", "image/png");
  });
}

class ForgeHosts : public testing::Test {
 protected:
  // The forge sources may ask "localhost" only: a server at 127.0.0.1 is off their lists.
  AvatarService service() {
    auto endpoints = test::loopback_endpoints("");
    endpoints.forgejo_hosts = {"localhost"};
    endpoints.gitlab_hosts = {"localhost"};
    return AvatarService(AvatarProviderMode::off, true, standard_avatar_sources(endpoints));
  }

  std::filesystem::path repository(const std::string& remote) {
    const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", remote}});
    fixture.git(repository, {"commit", "-qm", "a", "--allow-empty", "--author=Ada <ada@localhost>"});
    return repository;
  }

  static std::string on_localhost(const LoopbackServer& server, const std::string& path) {
    return "https://localhost:" + std::to_string(server.port()) + path;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
};

TEST_F(ForgeHosts, ARemoteOnAServerOffTheListsIsSentNothing) {
  LoopbackServer plain(LoopbackServer::Security::plain);
  LoopbackServer secure;
  serve_forge(plain, "/avatars/a");
  serve_forge(secure, "/avatars/a");
  for (const auto& remote : {plain.url("/owner/repo"), secure.url("/owner/repo.git"),
                             "ssh://git@127.0.0.1:" + std::to_string(secure.port()) + "/owner/repo.git"}) {
    const auto repo = repository(remote);
    EXPECT_EQ(service().fetch("ada@localhost", repo.string()), std::nullopt) << remote;
    std::filesystem::remove_all(repo);
  }
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_TRUE(secure.requests().empty());
}

TEST_F(ForgeHosts, AnHttpRemoteOnAListedServerIsAskedOverHttps) {
  LoopbackServer forge;
  serve_forge(forge, "/avatars/a");
  const auto repo = repository("http://localhost:" + std::to_string(forge.port()) + "/owner/repo.git");
  EXPECT_EQ(service().fetch("ada@localhost", repo.string()), "data:image/png;base64,UE5H");
  ASSERT_FALSE(forge.requests().empty());
}

// The listed forge names an image elsewhere, directly or by a redirect: that server gets nothing,
// whether it is another host or the same one over plain http.
TEST_F(ForgeHosts, AnImageOffTheListedServersIsNotFetched) {
  LoopbackServer elsewhere;
  LoopbackServer plain(LoopbackServer::Security::plain);
  serve_forge(elsewhere, "/avatars/a");
  serve_forge(plain, "/avatars/a");
  const std::string off_list[] = {
      elsewhere.url("/avatars/a"),
      "http://localhost:" + std::to_string(plain.port()) + "/avatars/a",
  };
  for (const auto& image : off_list) {
    for (const bool redirected : {false, true}) {
      LoopbackServer forge;
      serve_forge(forge, redirected ? "/moved/a" : image);
      forge.server().Get(R"(/moved/.*)", [image](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(image);
      });
      const auto repo = repository(on_localhost(forge, "/owner/repo.git"));
      EXPECT_EQ(service().fetch("ada@localhost", repo.string()), std::nullopt) << image << redirected;
      EXPECT_FALSE(forge.requests().empty());
      std::filesystem::remove_all(repo);
    }
  }
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_TRUE(plain.requests().empty());

  // A redirect that stays on the listed server is followed.
  LoopbackServer forge;
  serve_forge(forge, "/moved/a");
  forge.server().Get(R"(/moved/.*)", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(on_localhost(forge, "/avatars/a"));
  });
  const auto repo = repository(on_localhost(forge, "/owner/repo.git"));
  EXPECT_EQ(service().fetch("ada@localhost", repo.string()), "data:image/png;base64,UE5H");
}

}  // namespace
}  // namespace pelmor::avatar
