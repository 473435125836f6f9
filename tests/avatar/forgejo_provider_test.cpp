/*
 * Checks how ForgejoProvider gets from a repository's remotes and an author's address to a
 * picture. The first tests call the parsing functions directly with tables of input. The rest run
 * fetch against an https fake on localhost that records each API call by kind. A fetch can find
 * the avatar through the user named by the address, which is tried first, through the user search,
 * or through the author's latest commit, and the recorded calls show which of these ran.
 */
#include "avatar/forgejo_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "avatar_test_support.h"
#include "git_fixture.h"
#include "loopback_https_server.h"

namespace pelmor::avatar {
namespace {

using test::LoopbackServer;

TEST(ForgejoProvider, TheBaseUrlComesFromTheFirstRemoteThatNamesAHost) {
  test::GitFixture fixture;
  const struct {
    std::string urls;
    std::optional<std::string> base;
  } cases[] = {
      {"url = ssh://u@h.test:22/o/r", "https://h.test:22"},
      {"url = http://h.test/o/r", "https://h.test"},  // asked over https all the same
      {"url = HTTP://h.test/o/r", "https://h.test"},
      {"url = git@h.test:o/r", "https://h.test"},
      {"url = https://a:b@c@h.test", "https://h.test"},
      {"url = h.test:o/r", std::nullopt},
      {"url = /srv/o/r.git", std::nullopt},
      {"url = h.test:o/r\n\turl = git@second.test:o/r", "https://second.test"},
      {"url=https://h.test/o/r", std::nullopt},
      {"url = https://unlisted.test/o/r", std::nullopt},
      {"url = https://unlisted.test/o/r\n\turl = https://H.Test/o/r", "https://H.Test"},
  };
  const std::vector<std::string> hosts = {"h.test", "second.test"};
  for (const auto& c : cases) {
    const auto repository = fixture.init_repository("repo");
    // Written as raw text because git remote add would not produce these spacings. The stream is a
    // temporary, so the file is closed before the next line reads it.
    std::ofstream(repository / ".git" / "config", std::ios::app) << "[remote \"origin\"]\n\t" << c.urls << "\n";
    EXPECT_EQ(parse_base_url(repository.string(), hosts), c.base) << c.urls;
    ForgejoProvider provider({.forgejo_hosts = hosts});
    // A provider applies exactly when a base URL can be found, so the two must agree in every
    // case.
    EXPECT_EQ(provider.applies_to(repository.string()), c.base.has_value()) << c.urls;
    // All cases share one directory name. Left in place, the remote of an earlier case would be
    // read before the new one.
    std::filesystem::remove_all(repository);
  }
}

// For a host of three labels the first is dropped, so code.example.org accepts example.org and its
// sub-domains. A match must begin at a dot, which rules out notexample.org. " 1+2+Octo@EXAMPLE.
// org " style input is trimmed, its domain compared without case, and "Octo" after the last plus
// keeps its capital. An empty login gives nothing.
TEST(ForgejoProvider, AnAddressOnTheServersDomainNamesItsLoginAfterTheLastPlus) {
  const struct {
    std::string email;
    std::string host;
    std::optional<std::string> login;
  } cases[] = {
      {"octo@example.org", "code.example.org", "octo"},       // the parent domain of a three-label host
      {"octo@mail.example.org", "code.example.org", "octo"},  // another sub-domain of it
      {"octo@example.org", "example.org", "octo"},            // a two-label host stays whole
      {"octo@mail.example.org", "example.org", "octo"},
      {"octo@other.org", "example.org", std::nullopt},
      {"octo@notexample.org", "example.org", std::nullopt},
      {"octo@localhost", "localhost", "octo"},
      {" 1+2+Octo@EXAMPLE.org ", "Example.ORG", "Octo"},
      {"1+@example.org", "example.org", std::nullopt},
      {"@example.org", "example.org", std::nullopt},
      {"octo@", "example.org", std::nullopt},
      {"octo", "example.org", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(login_on_server(c.email, c.host), c.login) << c.email << " on " << c.host;
}

// A relative path is joined to the base as it stands, with no slash added between them. Both http
// and https count as absolute.
TEST(ForgejoProvider, AnAvatarUrlIsTakenWholeWhenAbsoluteAndAppendedToTheBaseOtherwise) {
  EXPECT_EQ(resolve_avatar_url("/avatars/a", "https://h.test"), "https://h.test/avatars/a");
  EXPECT_EQ(resolve_avatar_url("https://cdn.test/a", "https://h.test"), "https://cdn.test/a");
  EXPECT_EQ(resolve_avatar_url("http://cdn.test/a", "https://h.test"), "http://cdn.test/a");
}

// A Forgejo fake at https://localhost:<port>, so that addresses "@localhost" belong to it.
class ForgejoFake : public testing::Test {
 protected:
  ForgejoFake() {
    // Registered before the pattern for single users, which would match "search" as a login too:
    // httplib takes the first handler that fits.
    forgejo.server().Get(R"(/api/v1/users/search)",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           searches.push_back(request.get_param_value("q") + "|" + request.get_param_value("limit"));
                           response.set_content(search_answer, "application/json");
                         });
    forgejo.server().Get(R"(/api/v1/users/([^/]+))",
                         [this](const httplib::Request& request, httplib::Response& response) {
                           users.push_back(request.matches[1]);
                           // An unset answer stands for a user the server does not know.
                           if (user_answer.empty()) {
                             response.status = 404;
                             return;
                           }
                           response.set_content(user_answer, "application/json");
                         });
    forgejo.server().Get(R"(/api/v1/repos/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      commit_requests.push_back(request.path);
      response.set_content(commit_answer, "application/json");
    });
    forgejo.server().Get(R"(/avatars/.*)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("PNG", "image/png");
    });
  }

  std::string base() const { return "https://localhost:" + std::to_string(forgejo.port()); }

  // The remote's path "/o/r.git" supplies the owner and name for the commit API. The single empty
  // commit gives the repository an author to look up; by default that address is not on the
  // server's domain.
  std::filesystem::path repository(const std::string& author = "Foo <foo@elsewhere.test>") {
    const auto repository = test::repository_with_remotes(fixture, "repo", {{"origin", base() + "/o/r.git"}});
    fixture.git(repository, {"commit", "-qm", "a", "--allow-empty", "--author=" + author});
    return repository;
  }

  test::GitFixture fixture;
  // Built from the fixture, so it has to be declared after it.
  test::ScopedGitEnvironment environment{fixture};
  LoopbackServer forgejo;
  // The fake's address reaches the provider through the repository's remote. These endpoints list
  // localhost among the Forgejo hosts.
  ForgejoProvider provider{test::loopback_endpoints("")};
  std::string user_answer;
  // No hits by default, so a test that leaves this alone gets nothing from the search.
  std::string search_answer = R"({"ok":true,"data":[]})";
  std::string commit_answer = "{}";
  std::vector<std::string> users;
  std::vector<std::string> searches;
  std::vector<std::string> commit_requests;
};

TEST_F(ForgejoFake, TheUserNamedByTheAddressComesFirst) {
  const auto repo = repository();
  user_answer = R"({"avatar_url":" /avatars/octo "})";
  // The remote's host is localhost with a port, and the address still matches it, which gives the
  // login "octo". The spaces around the avatar path in the answer are trimmed.
  EXPECT_EQ(provider.fetch("1+octo@localhost", repo.string()), "data:image/png;base64,UE5H");
  EXPECT_EQ(users, std::vector<std::string>{"octo"});
  EXPECT_TRUE(searches.empty());
}

TEST_F(ForgejoFake, TheUserSearchCountsOnlyWithExactlyOneHitAndNotWhenRefused) {
  const auto repo = repository();
  const struct {
    std::string answer;
    bool used;
  } cases[] = {
      {R"({"ok":true,"data":[{"avatar_url":"/avatars/a"}]})", true},
      {R"({"data":[{"avatar_url":"/avatars/a"}]})", true},
      {R"({"ok":false,"data":[{"avatar_url":"/avatars/a"}]})", false},
      {R"({"ok":true,"data":[{"avatar_url":"/avatars/a"},{"avatar_url":"/avatars/b"}]})", false},
      {R"({"ok":true,"data":[{"avatar_url":"  "}]})", false},
  };
  for (const auto& c : cases) {
    search_answer = c.answer;
    // Cleared so that each case can require exactly one search.
    searches.clear();
    EXPECT_EQ(provider.fetch("foo@x.test", repo.string()).has_value(), c.used) << c.answer;
    EXPECT_EQ(searches, std::vector<std::string>{"foo@x.test|2"}) << c.answer;
  }
  EXPECT_TRUE(users.empty());  // x.test is not the server's domain
}

TEST_F(ForgejoFake, TheLatestCommitByTheAuthorGivesItsAuthorsOrElseItsCommittersAvatar) {
  const auto repo = repository();
  std::string commit = fixture.git(repo, {"rev-parse", "HEAD"});
  // Drops the newline that git prints after the hash.
  commit.pop_back();
  const struct {
    nlohmann::json answer;
    bool found;
  } cases[] = {
      {{{"commit", {{"author", {{"email", "FOO@elsewhere.test"}}}}}, {"author", {{"avatar_url", "/avatars/a"}}}}, true},
      {{{"commit", {{"author", {{"email", "foo@elsewhere.test"}}}}},
        {"author", {{"avatar_url", ""}}},
        {"committer", {{"avatar_url", "/avatars/c"}}}},
       true},
      {{{"commit", {{"author", {{"email", "other@elsewhere.test"}}}}}, {"author", {{"avatar_url", "/avatars/a"}}}},
       false},
      {{{"author", {{"avatar_url", "/avatars/a"}}}}, false},
  };
  // The commit's address must equal the one asked for, ignoring case, or the answer is not used;
  // an answer without that address is refused too. In the second case the author's empty avatar
  // URL makes the committer's count.
  for (const auto& c : cases) {
    commit_answer = c.answer.dump();
    EXPECT_EQ(provider.fetch("foo@elsewhere.test", repo.string()).has_value(), c.found) << commit_answer;
    // The path drops ".git" from the remote, and the hash is HEAD, the author's latest commit.
    EXPECT_EQ(commit_requests.back(), "/api/v1/repos/o/r/git/commits/" + commit);
  }
  // A pattern in the address is a fixed string: nothing by "f.o@..." was committed.
  const auto before = commit_requests.size();
  EXPECT_EQ(provider.fetch("f.o@elsewhere.test", repo.string()), std::nullopt);
  EXPECT_EQ(commit_requests.size(), before);
}

TEST_F(ForgejoFake, AFirstRemoteWithoutAPathEndsTheCommitLookUp) {
  const auto repo = repository();
  // Truncating removes the origin remote as well, so "a", which names the host but no repository,
  // comes first. Remote "b" has a usable path but must not be used in its place.
  std::ofstream(repo / ".git" / "config", std::ios::trunc)
      << "[remote \"a\"]\n\turl = " << base() << "\n[remote \"b\"]\n\turl = " << base() << "/o/r.git\n";
  // This answer would match the author if it were requested, so finding nothing must come from the
  // missing path.
  commit_answer = R"({"commit":{"author":{"email":"foo@elsewhere.test"}},"author":{"avatar_url":"/avatars/a"}})";
  EXPECT_EQ(provider.fetch("foo@elsewhere.test", repo.string()), std::nullopt);
  EXPECT_TRUE(commit_requests.empty());
  // The base URL was still found and the search ran; only the commit step was left out.
  EXPECT_EQ(searches.size(), 1u);
}

}  // namespace
}  // namespace pelmor::avatar
