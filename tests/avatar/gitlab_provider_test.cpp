#include "avatar/gitlab_provider.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "avatar_test_support.h"
#include "git_fixture.h"
#include "loopback_https_server.h"

namespace pelmor::avatar {
namespace {

using test::LoopbackServer;

class GitLabProviderTest : public testing::Test {
 protected:
  GitLabProviderTest() {
    gitlab.server().Get("/api/graphql", [this](const httplib::Request& request, httplib::Response& response) {
      graphql_queries.push_back(request.get_param_value("query"));
      graphql_variables.push_back(request.get_param_value("variables"));
      response.set_content(graphql_answer, "application/json");
    });
    gitlab.server().Get("/api/v4/avatar", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(rest_answer, "application/json");
    });
    gitlab.server().Get(R"(/uploads/.*)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("PNG", "image/png");
    });
  }

  std::string base() const { return gitlab.url("/"); }

  std::filesystem::path repository_by(const std::string& author) {
    const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", gitlab.url("/g/p.git")}});
    fixture.git(repository, {"commit", "-qm", "a", "--allow-empty", "--author=Foo <" + author + ">"});
    commit = fixture.git(repository, {"rev-parse", "HEAD"});
    commit.pop_back();
    return repository;
  }

  std::string graphql_for(const std::string& sha, const std::string& email) const {
    return nlohmann::json{
        {"data",
         {{"project",
           {{"repository",
             {{"commit",
               {{"sha", sha}, {"authorEmail", email}, {"author", {{"avatarUrl", "/uploads/commit.png"}}}}}}}}}}}}
        .dump();
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  LoopbackServer gitlab;
  GitLabProvider provider{test::loopback_endpoints("")};
  std::string commit;
  std::string graphql_answer = "{}";
  std::string rest_answer = R"({"avatar_url":"/uploads/rest.png"})";
  std::vector<std::string> graphql_queries;
  std::vector<std::string> graphql_variables;
};

TEST_F(GitLabProviderTest, RemoteProjectsAreTheHttpAndSshRemotesEachProjectOnce) {
  const auto repository = test::repository_with_remotes(fixture, "repo",
                                                        {{"a", gitlab.url("/g/p.git")},
                                                         {"b", gitlab.url("/g/p")},
                                                         {"c", "ssh://git@h.test:2222/g/p.git"},
                                                         {"d", "http://user:secret@h.test:8080/x/y.git.git"},
                                                         {"e", "file:///srv/repo.git"},
                                                         {"f", "/srv/local.git"},
                                                         {"g", "a/b:c/d"},
                                                         {"h", "git@short.test:grp/proj.git"},
                                                         {"i", "https://unlisted.test/g/p.git"}});
  EXPECT_EQ(remote_projects(repository.string(), {"127.0.0.1", "H.test", "short.test"}),
            (std::vector<RemoteProject>{
                {base(), "g/p"},
                {"https://h.test/", "g/p"},
                {"https://h.test:8080/", "x/y"},  // an http remote is asked over https
                {"https://short.test/", "grp/proj"},
            }));
  EXPECT_TRUE(provider.applies_to(repository.string()));
  const auto local = test::repository_with_remotes(fixture, "local", {{"origin", "/srv/local.git"}});
  EXPECT_FALSE(provider.applies_to(local.string()));
}

TEST_F(GitLabProviderTest, TheAuthorsLatestCommitFindsTheAvatarThroughGraphQl) {
  const auto repository = repository_by("Foo@X.test");
  graphql_answer = graphql_for(commit, "foo@x.test");
  EXPECT_EQ(provider.fetch("foo@x.test", repository.string()), "data:image/png;base64,UE5H");
  ASSERT_EQ(graphql_queries.size(), 1u);
  EXPECT_TRUE(graphql_queries[0].starts_with("query($project: ID!, $sha: String!) { project(fullPath: $project)"));
  EXPECT_EQ(graphql_variables[0], R"({"project":"g/p","sha":")" + commit + R"("})");
  const auto requests = gitlab.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].target.contains("&variables=%7B%22project%22%3A%22g%2Fp%22%2C%22sha%22"))
      << requests[0].target;
  EXPECT_EQ(requests[1].target, "/uploads/commit.png");
}

TEST_F(GitLabProviderTest, AGraphQlAnswerForAnotherCommitOrAddressFallsBackToTheRestAvatar) {
  const auto repository = repository_by("foo@x.test");
  for (const auto& answer : {graphql_for("0000", "foo@x.test"), graphql_for(commit, "bar@x.test"), std::string("[]")}) {
    graphql_answer = answer;
    graphql_queries.clear();
    const auto before = gitlab.requests().size();
    EXPECT_EQ(provider.fetch("foo@x.test", repository.string()), "data:image/png;base64,UE5H") << answer;
    const auto requests = gitlab.requests();
    ASSERT_EQ(requests.size(), before + 3);
    EXPECT_EQ(requests[before + 1].target, "/api/v4/avatar?email=foo%40x.test&size=64");
    EXPECT_EQ(requests[before + 2].target, "/uploads/rest.png");
  }
}

TEST_F(GitLabProviderTest, WithoutACommitByTheAuthorOnlyTheRestAvatarIsAsked) {
  const auto repository = repository_by("someone@else.test");
  EXPECT_EQ(provider.fetch("foo@x.test", repository.string()), "data:image/png;base64,UE5H");
  EXPECT_TRUE(graphql_queries.empty());
  rest_answer = R"({"avatar_url":null})";
  EXPECT_EQ(provider.fetch("foo@x.test", repository.string()), std::nullopt);
}

TEST_F(GitLabProviderTest, DownloadAvatarTakesOnlyImagesOverHttpsAndResolvesRelativeUrls) {
  LoopbackServer images;
  test::RawHttpServer untyped("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nPNG");
  images.server().Get("/text",
                      [](const httplib::Request&, httplib::Response& r) { r.set_content("PNG", "text/plain"); });
  images.server().Get("/none", [](const httplib::Request&, httplib::Response& r) { r.body = "PNG"; });
  images.server().Get("/short", [](const httplib::Request&, httplib::Response& r) { r.set_content("PNG", "image"); });
  images.server().Get("/jpeg", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("JPG", "image/jpeg; charset=binary");
  });
  const struct {
    std::string url;
    std::optional<std::string> data_url;
  } cases[] = {
      {images.url("/jpeg"), "data:image/jpeg;base64,SlBH"},
      {"  /uploads/relative.png ", "data:image/png;base64,UE5H"},
      {"uploads/relative.png", "data:image/png;base64,UE5H"},
      {images.url("/none"), std::nullopt},
      {untyped.url("/none"), std::nullopt},  // plain http
      {"http://127.0.0.1:" + std::to_string(gitlab.port()) + "/uploads/a.png", std::nullopt},
      {images.url("/text"), std::nullopt},
      {images.url("/short"), std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://h.test/a.png", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(provider.download_avatar(c.url, base()), c.data_url) << c.url;
}

}  // namespace
}  // namespace pelmor::avatar
