#include "avatar/github_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "avatar_test_support.h"
#include "git_fixture.h"
#include "loopback_https_server.h"

namespace pelmor::avatar {
namespace {

using test::LoopbackServer;

class GitHubProviderTest : public testing::Test {
 protected:
  GitHubProviderTest() {
    github.server().Get(R"(/[^/]+\.png)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("PNG", "image/png");
    });
    github.server().Get(R"(/repos/.*)", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(commits, "application/json");
    });
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> list;
    for (const auto& request : github.requests()) list.push_back(request.target);
    return list;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  LoopbackServer github{LoopbackServer::Security::plain};
  GitHubProvider provider{test::loopback_endpoints(github.url(""))};
  std::string commits = R"([{"author":{"login":"octo-cat"}}])";
};

TEST_F(GitHubProviderTest, ServesARepositoryWhoseConfigurationNamesTheWebHostAnywhere) {
  const auto hub = test::repository_with_remotes(
      fixture, "hub", {{"origin", "https://gitlab.test/o/r"}, {"mirror", "git@github.test:o/r.git"}});
  const auto other = test::repository_with_remotes(fixture, "other", {{"origin", "https://gitlab.test/o/r"}});
  const auto commented = test::repository_with_remotes(fixture, "commented", {});
  std::ofstream(commented / ".git" / "config", std::ios::app) << "# once on github.test\n";
  const auto worktree = fixture.root() / "worktree";
  fixture.git(hub, {"commit", "-qm", "a", "--allow-empty"});
  fixture.git(hub, {"worktree", "add", "-q", worktree.string()});

  EXPECT_TRUE(provider.applies_to(hub.string()));
  EXPECT_TRUE(provider.applies_to(commented.string()));
  EXPECT_FALSE(provider.applies_to(other.string()));
  EXPECT_FALSE(provider.applies_to(worktree.string()));  // ".git" is a file there
  EXPECT_FALSE(provider.applies_to((fixture.root() / "missing").string()));
}

TEST_F(GitHubProviderTest, ANoReplyAddressNamesTheLoginWithoutACommitSearch) {
  const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", "https://github.test/o/r"}});
  EXPECT_EQ(provider.fetch("123+octo@users.noreply.github.test", repository.string()), "data:image/png;base64,UE5H");
  EXPECT_EQ(provider.fetch("octo@users.noreply.github.test", repository.string()), "data:image/png;base64,UE5H");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/octo.png?size=64", "/octo.png?size=64"}));
}

TEST_F(GitHubProviderTest, OwnerAndNameComeFromTheFirstUrlLineThatNamesTheHost) {
  const struct {
    std::string config;
    std::optional<GitHubRepository> repository;
  } cases[] = {
      {"[remote \"o\"]\n\turl = https://github.test/o/r.git.git\n", GitHubRepository{"o", "r"}},
      {"\turl = git@github.test:o/r\r\n", GitHubRepository{"o", "r"}},
      {"\turl = https://github.test/o/r/\n", GitHubRepository{"o", "r/"}},
      {"\turl=https://github.test/o/r\n", std::nullopt},
      {"\turl  = https://github.test/o/r\n", std::nullopt},
      {"\turl = https://github.test/o\n\turl = https://github.test/p/q\n", GitHubRepository{"p", "q"}},
      {"\turl = https://gitlab.test/o/r\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(github_repository(c.config, "github.test"), c.repository) << c.config;
}

TEST_F(GitHubProviderTest, TheCommitSearchNamesTheAuthorAndGivesTheLoginOfTheFirstCommit) {
  const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", "https://github.test/o/r.git"}});
  EXPECT_EQ(provider.fetch("a+b&c#d e@example.com", repository.string()), "data:image/png;base64,UE5H");
  const auto requests = github.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/repos/o/r/commits?author=a%2Bb%26c%23d%20e%40example.com&per_page=1");
  EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/vnd.github+json");
  EXPECT_EQ(requests[0].headers.find("X-GitHub-Api-Version")->second, "2022-11-28");
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "pelmor/0.1");
  EXPECT_EQ(requests[1].target, "/octo-cat.png?size=64");
}

TEST_F(GitHubProviderTest, ASearchWithoutAUsableLoginGivesNothing) {
  const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", "https://github.test/o/r.git"}});
  for (const char* answer : {"[]", R"([{"author":null}])", R"([{"author":{"login":7}}])", "{}", "not json"}) {
    commits = answer;
    EXPECT_EQ(provider.fetch("ada@example.com", repository.string()), std::nullopt) << answer;
  }
  EXPECT_EQ(github.requests().size(), 5u);  // no picture asked for
}

}  // namespace
}  // namespace pelmor::avatar
