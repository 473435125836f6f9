#include "git/url_password.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::git {
namespace {

TEST(UrlPassword, OnlyThePasswordLeavesTheUrlAndComesBackAsGitReadsIt) {
  struct Case {
    std::string url;
    std::string without;
    std::optional<std::string> password;
  };
  const std::vector<Case> cases = {
      {"https://user:secret@host/repo.git", "https://user@host/repo.git", "secret"},
      {"https://user:open%20sesame%401@host:8080/r", "https://user@host:8080/r", "open sesame@1"},
      // Git parts user information from the host at the last '@' and user from password at the first ':'.
      {"https://user:p@ss:word@host/r", "https://user@host/r", "p@ss:word"},
      {"https://user:@host/r", "https://user@host/r", ""},
      {"ssh://git:secret@host/r.git", "ssh://git@host/r.git", "secret"},
      // No password: the text comes back whole.
      {"https://token@host/r", "https://token@host/r", std::nullopt},
      {"https://host:8080/r", "https://host:8080/r", std::nullopt},
      {"https://host/a:b@c", "https://host/a:b@c", std::nullopt},
      {"git@host:path/r.git", "git@host:path/r.git", std::nullopt},
      {"/srv/repos/r.git", "/srv/repos/r.git", std::nullopt},
  };
  for (const auto& c : cases) {
    const UrlWithoutPassword split = split_url_password(c.url);
    EXPECT_EQ(split.url, c.without) << c.url;
    EXPECT_EQ(split.password, c.password) << c.url;
  }
}

TEST(UrlPassword, ThePasswordTravelsInTheEnvironmentAndNoArgumentHoldsIt) {
  const GitCommandLine plain = with_url_password({"clone", "--", "u"}, std::nullopt);
  EXPECT_EQ(plain.arguments, (GitArgumentList{"clone", "--", "u"}));
  EXPECT_TRUE(plain.environment.empty());

  const GitCommandLine handed = with_url_password({"clone", "--", "u"}, "hunter2");
  EXPECT_EQ(handed.environment, (EnvironmentPairs{{std::string(url_password_variable), "hunter2"}}));
  ASSERT_GE(handed.arguments.size(), 4U);
  // The user's helpers are reset before this run's own, and the git command follows the overrides.
  EXPECT_EQ(handed.arguments[0], "-c");
  EXPECT_EQ(handed.arguments[1], "credential.helper=");
  EXPECT_EQ((GitArgumentList(handed.arguments.end() - 3, handed.arguments.end())),
            (GitArgumentList{"clone", "--", "u"}));
  for (const auto& argument : handed.arguments) EXPECT_EQ(argument.find("hunter2"), std::string::npos) << argument;
}

}  // namespace
}  // namespace pelmor::git
