/*
 * Tests the commands that read the user's diff tool and open diffs in it, against a repository
 * with one commit. The tool is configured through git itself, in the global file or in the
 * repository's own, and the commands are called under both backend modes. Replies to opened diffs
 * also name the backend that served them, which is how the tests tell the modes apart.
 */
#include "commands/diff_tool_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DiffToolCommands : public ::testing::Test {
 protected:
  DiffToolCommands() {
    register_diff_tool_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "base\n");
    fixture.commit_all(repo, "first");
  }

  // Construction follows this order: the environment and the library configuration are set up from
  // the fixture before the repository is created and the harness starts.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ScopedLibraryConfiguration library_configuration{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

// The user's tool: one the repository's own configuration names counts as none.
TEST_F(DiffToolCommands, TheConfiguredToolIsNullUntilTheUserSetsOne) {
  const json request = {{"request", {{"repoPath", repo.string()}}}};
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // In the first round there is nothing to unset and git exits with an error, so this call goes
    // unchecked. In the second round it removes the `meld` that the first one left behind.
    fixture.run_git(repo, {"config", "--global", "--unset", "diff.tool"});
    // The repository's value stays in place for the rest of the round, so the final check also
    // shows that the global tool is the one reported.
    fixture.git(repo, {"config", "diff.tool", "hostile"});
    const auto none = harness.call("get_repo_diff_tool", request);
    ASSERT_TRUE(none.ok) << none.json;
    EXPECT_EQ(none.json, "null");
    fixture.git(repo, {"config", "--global", "diff.tool", "meld"});
    EXPECT_EQ(harness.call("get_repo_diff_tool", request).json, R"("meld")");
  }
}

TEST_F(DiffToolCommands, OpeningADiffNamesTheBackendThatServedIt) {
  // A tool that does nothing, started detached and never waited for.
  fixture.git(repo, {"config", "--global", "diff.tool", "quiet"});
  // `true` exits at once and succeeds, so opening a diff needs no display and leaves no window
  // behind.
  fixture.git(repo, {"config", "--global", "difftool.quiet.cmd", "true"});
  // One change is committed and another only staged, so the diff of `HEAD` and the staged diff
  // both have something to show.
  fixture.write_file(repo, "a.txt", "changed\n");
  fixture.commit_all(repo, "change");
  fixture.write_file(repo, "a.txt", "staged\n");
  fixture.git(repo, {"add", "a.txt"});
  const json working_tree = {{"request", {{"repoPath", repo.string()}, {"filePath", "a.txt"}, {"staged", true}}}};
  const json commit = {{"request", {{"repoPath", repo.string()}, {"filePath", "a.txt"}, {"commitHash", "HEAD"}}}};
  // The same two requests give a different backend name in each mode, and both commands must agree
  // on it.
  const struct {
    settings::BackendMode mode;
    std::string backend;
  } cases[] = {{settings::BackendMode::default_mode, "gix+cli-fallback"},
               {settings::BackendMode::git_cli_only, "git-cli"}};
  for (const auto& c : cases) {
    harness.app_state->settings()->set_backend_mode(c.mode);
    // Started in the background so that the wait has a limit: a command that waited for something
    // endless would fail the check after 60 seconds.
    auto answer = harness.start("open_working_tree_diff", working_tree);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto opened = answer.get();
    ASSERT_TRUE(opened.ok) << opened.json;
    EXPECT_EQ(json::parse(opened.json).at("message"), "Opened diff for a.txt");
    EXPECT_EQ(json::parse(opened.json).at("backendUsed"), c.backend);
    const auto external = harness.call("open_external_diff", commit);
    ASSERT_TRUE(external.ok) << external.json;
    EXPECT_EQ(json::parse(external.json).at("backendUsed"), c.backend);
  }
}

}  // namespace
}  // namespace pelmor::commands
