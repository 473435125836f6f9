#include "git_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace pelmor::test {
namespace {

namespace fs = std::filesystem;

// This machine's /etc/gitconfig sets a credential helper; no test may see it.
TEST(GitFixture, SeesNoSystemOrUserConfiguration) {
  // CTest sets GIT_CONFIG_NOSYSTEM for every test; without it here only the fixture's own counts.
  const char* inherited = std::getenv("GIT_CONFIG_NOSYSTEM");
  const std::optional<std::string> saved = inherited ? std::optional<std::string>(inherited) : std::nullopt;
  ::unsetenv("GIT_CONFIG_NOSYSTEM");
  GitFixture fixture;
  const fs::path repository = fixture.init_repository();
  if (fs::exists("/etc/gitconfig")) {
    // Without the fixture's isolation the system file does show, so the check below means something.
    auto baseline = support::run_process({.argv = {"git", "config", "--show-origin", "--list"},
                                          .working_directory = repository,
                                          .environment = {{"HOME", fixture.home().string()}}});
    ASSERT_TRUE(baseline) << baseline.error().message;
    EXPECT_NE(baseline->stdout_bytes.find("file:/etc/gitconfig"), std::string::npos) << baseline->stdout_bytes;
  }
  auto output = fixture.run_git(repository, {"config", "--show-origin", "--list"});
  ASSERT_TRUE(output.succeeded()) << output.stderr_text();
  EXPECT_EQ(output.stdout_bytes.find("/etc/gitconfig"), std::string::npos) << output.stdout_bytes;
  EXPECT_EQ(output.stdout_bytes.find("credential"), std::string::npos) << output.stdout_bytes;
  // Only the new repository's own settings are left.
  for (std::string_view rest = output.stdout_bytes; !rest.empty();) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    EXPECT_TRUE(line.starts_with("file:.git/config")) << line;
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // User-level settings land in the fixture's own home.
  fixture.git(repository, {"config", "--global", "user.name", "Someone"});
  EXPECT_NE(fixture.git(repository, {"config", "--show-origin", "--global", "--list"})
                .find("file:" + (fixture.home() / ".gitconfig").string()),
            std::string::npos);
  if (saved) ::setenv("GIT_CONFIG_NOSYSTEM", saved->c_str(), 1);
}

// Fixed identities and dates: the same work gives the same commit id in every fixture.
TEST(GitFixture, CommitsAreReproducible) {
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    GitFixture fixture;
    const fs::path repository = fixture.init_repository("work");
    fixture.write_file(repository, "dir/file.txt", "hello\n");
    const std::string first = fixture.commit_all(repository, "first");
    fixture.write_file(repository, "dir/file.txt", "hello again\n");
    ids.push_back(fixture.commit_all(repository, "second"));
    EXPECT_EQ(fixture.git(repository, {"rev-parse", "HEAD~1"}), first + "\n");
    EXPECT_EQ(fixture.git(repository, {"log", "-1", "--format=%an <%ae> %cn %cI"}),
              "Ada Tester <ada@example.com> Ada Tester 2024-01-02T03:04:05+00:00\n");
  }
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0].size(), 40U);
}

TEST(GitFixture, ScopedEnvironmentAppliesAndRestores) {
  GitFixture fixture;
  ::setenv("GIT_DIR", "/somewhere/else", 1);
  const char* home_before = std::getenv("HOME");
  const std::string saved_home = home_before != nullptr ? home_before : "";
  {
    ScopedGitEnvironment scoped(fixture);
    EXPECT_EQ(std::getenv("HOME"), fixture.home().string());
    EXPECT_EQ(std::getenv("GIT_DIR"), nullptr);
  }
  EXPECT_STREQ(std::getenv("GIT_DIR"), "/somewhere/else");
  EXPECT_EQ(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "", saved_home);
  ::unsetenv("GIT_DIR");
}

}  // namespace
}  // namespace pelmor::test
