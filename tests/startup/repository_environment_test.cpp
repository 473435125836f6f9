/*
 * Checks that variables which tie git to some repository are gone from the process before it runs
 * git for its own work. One test takes the names from the installed git, sets them all and looks
 * at what is left after the clearing. The other points the variables at a second repository, then
 * stages and commits in the first. Both change the real environment of the test process, so the
 * order of set-up, clearing and checking matters.
 */
#include "startup/repository_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "git/git_runner.h"
#include "git_fixture.h"
#include "startup/startup_environment.h"

namespace pelmor::startup {
namespace {

namespace fs = std::filesystem;

// Splits at newlines and drops empty lines, so "a\n\nb" gives "a" and "b". For a last line without
// a newline, end is npos: substr then takes all that is left, and the loop stops before
// remove_prefix could go past the end.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end != 0) lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Every name the installed git counts as a repository's own, with the identity and the counted
// configuration pairs; and what only says how to reach a remote, which must stay.
TEST(RepositoryEnvironment, ClearsEveryNameGitCountsAsTheRepositorysAndKeepsTheRest) {
  test::GitFixture fixture;
  // Asked before any variable is set, since a GIT_DIR of "/elsewhere" could mislead this very
  // call. As the names come from the installed git, one that knows more of them makes the test
  // stricter by itself.
  const auto listed = fixture.run_git(fixture.root(), {"rev-parse", "--local-env-vars"});
  ASSERT_TRUE(listed.succeeded()) << listed.stderr_bytes;
  std::vector<std::string> cleared = lines_of(listed.stdout_bytes);
  // An empty or misread list would let the checks below pass while testing next to nothing.
  ASSERT_GE(cleared.size(), 10u);
  for (const char* name : {"GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                           "GIT_AUTHOR_DATE", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE"}) {
    cleared.emplace_back(name);
  }
  const std::vector<std::string> kept = {"GIT_SSH_COMMAND", "GIT_ASKPASS",       "SSH_ASKPASS",
                                         "https_proxy",     "HTTPS_PROXY",       "ALL_PROXY",
                                         "no_proxy",        "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"};
  for (const auto& name : cleared) setenv(name.c_str(), "/elsewhere", 1);
  for (const auto& name : kept) setenv(name.c_str(), "kept", 1);

  ASSERT_TRUE(clear_repository_variables().has_value());

  const Environment after = process_environment();
  for (const auto& name : cleared) EXPECT_FALSE(after.present(name)) << name;
  for (const auto& name : kept) {
    EXPECT_EQ(after.get(name), "kept") << name;
    // The kept names would otherwise stay set for later tests in the same process,
    // GIT_CONFIG_GLOBAL among them.
    unsetenv(name.c_str());
  }
}

// A parent that points git at another repository (as a hook that starts the program does) must
// not redirect the stage and the commit of the repository the window opened.
TEST(RepositoryEnvironment, StagingAndCommittingActOnTheOpenedRepositoryOnly) {
  test::GitFixture fixture;
  const fs::path opened = fixture.init_repository("opened");
  const fs::path other = fixture.init_repository("other");
  fixture.write_file(other, "other.txt", "other\n");
  // The other repository gets its commit before the variables below are set, so they cannot
  // disturb the set-up. Its HEAD is kept to be compared at the end.
  const std::string other_head = fixture.commit_all(other, "other's only commit");
  fixture.write_file(opened, "file.txt", "mine\n");
  const test::ScopedGitEnvironment environment(fixture);
  // The identity comes from the user's configuration once the inherited one is gone.
  fixture.git(opened, {"config", "user.name", "Ada Tester"});
  fixture.git(opened, {"config", "user.email", "ada@example.com"});
  // All five lead to the other repository, so even one left in place could send the index, the
  // objects or the commit there.
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, fs::path>>{{"GIT_DIR", other / ".git"},
                                                     {"GIT_WORK_TREE", other},
                                                     {"GIT_INDEX_FILE", other / ".git" / "index"},
                                                     {"GIT_OBJECT_DIRECTORY", other / ".git" / "objects"},
                                                     {"GIT_COMMON_DIR", other / ".git"}}) {
    setenv(name.c_str(), value.c_str(), 1);
  }

  // Has to run after the variables are set and before git is started, because a child process
  // inherits the environment as it is at that moment.
  ASSERT_TRUE(prepare_process_environment().has_value());

  // Only the working directory says which repository is meant, and a leftover GIT_DIR would take
  // precedence over it.
  ASSERT_TRUE(
      git::run_git(
          {.kind = git::GitRunKind::requested, .arguments = {"add", "--", "file.txt"}, .working_directory = opened})
          .has_value());
  auto committed = git::run_git(
      {.kind = git::GitRunKind::requested, .arguments = {"commit", "-m", "mine"}, .working_directory = opened});
  ASSERT_TRUE(committed.has_value()) << git::display_text(committed.error());
  // Both sides are checked: the opened repository has its one commit and one file, and the other
  // still has its old HEAD and its old index.
  EXPECT_EQ(fixture.git(opened, {"log", "--format=%s"}), "mine\n");
  EXPECT_EQ(fixture.git(opened, {"ls-files"}), "file.txt\n");
  EXPECT_EQ(fixture.git(other, {"rev-parse", "HEAD"}), other_head + "\n");
  EXPECT_EQ(fixture.git(other, {"ls-files"}), "other.txt\n");
}

}  // namespace
}  // namespace pelmor::startup
