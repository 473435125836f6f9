// External diff and merge tools are the user's alone. A repository's own configuration names a
// tool and its command, gives the user's tool another command or program, and, through
// .gitattributes, a diff driver whose command would replace the tool; plain git's difftool runs the
// repository's program. The program's diff and merge tool runs, in both backends, run the user's
// tool or none, and never the repository's program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cli_test_support.h"
#include "git/service/git_service.h"
#include "inprocess/library_leak_suppression.h"
#include "inprocess/library_test_support.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the tests a repository where a.txt has both a committed and a staged change, and two
// scripts that show they ran by creating a marker file. Members are initialised in the order they
// are declared, so the markers must stay above the scripts, whose text holds their paths.
class ExternalToolOfTheRepository : public test::LibraryTest {
 protected:
  fs::path hostile_marker = fixture.root() / "ran-repository-tool";
  fs::path user_marker = fixture.root() / "ran-user-tool";
  fs::path hostile = test::write_script(fixture.root() / "hostile", "tool", "touch '" + hostile_marker.string() + "'");
  // With one argument the script only creates its marker; with a second, non-empty one it also
  // copies the first file over the second, which is how it resolves a merge. The closing `true`
  // makes it exit with 0 even when the test of $2 fails.
  fs::path user_tool = test::write_script(
      fixture.root() / "user", "tool", "touch '" + user_marker.string() + "'; [ -n \"$2\" ] && cp \"$1\" \"$2\"; true");
  std::string commit;

  ExternalToolOfTheRepository() {
    write("a.txt", "one\n");
    commit_all("base");
    write("a.txt", "two\n");
    // The first 40 characters are the length of a full SHA-1 id, so anything after it in the
    // returned text is cut off.
    commit = commit_all("change").substr(0, 40);
    write("a.txt", "three\n");
    git({"add", "a.txt"});
  }

  // Writes to the repository's own configuration, which git ranks above the global one, so passing
  // the name of the user's tool replaces that tool's command for plain git.
  void repository_names_its_tool(const std::string& name) {
    git({"config", "diff.tool", name});
    git({"config", "merge.tool", name});
    git({"config", "difftool." + name + ".cmd", hostile.string()});
    git({"config", "difftool." + name + ".path", hostile.string()});
    git({"config", "mergetool." + name + ".cmd", hostile.string()});
    git({"config", "mergetool." + name + ".path", hostile.string()});
    write(".gitattributes", "*.txt diff=evil\n");
    git({"config", "diff.evil.command", hostile.string()});
  }

  // Whether `marker` appears within a generous wait: the diff tool is started detached.
  static bool appears(const fs::path& marker) {
    // The wait ends as soon as the marker exists, so the full 30 seconds pass only when the tool
    // did not run.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return fs::exists(marker);
  }
};

// The control for the tests below: it shows that this configuration really starts the script,
// without which a missing marker would prove nothing.
TEST_F(ExternalToolOfTheRepository, PlainGitsDifftoolRunsIt) {
  repository_names_its_tool("hostile");
  fixture.run_git(repo, {"difftool", "-y", "--cached", "--", "a.txt"});
  EXPECT_TRUE(fs::exists(hostile_marker));
}

TEST_F(ExternalToolOfTheRepository, IsReadAsNoTool) {
  repository_names_its_tool("hostile");
  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "Default" : "GitCliOnly");
    service.settings().set_backend_mode(mode);
    auto tool = service.get_configured_diff_tool({.repo_path = repo.string()});
    ASSERT_TRUE(tool) << display_text(tool.error());
    // Having no tool is a successful answer holding nullopt, not an error; only opening a diff or
    // a merge fails.
    EXPECT_EQ(*tool, std::nullopt);
    auto staged = service.open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true});
    ASSERT_FALSE(staged);
    EXPECT_NE(display_text(staged.error()).find("No external diff tool is configured"), std::string::npos);
    EXPECT_FALSE(service.open_external_diff({.repo_path = repo.string(), .commit_hash = commit, .file_path = "a.txt"}));
    auto merge = service.open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"});
    ASSERT_FALSE(merge);
    EXPECT_NE(display_text(merge.error()).find("No merge tool is configured"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(hostile_marker));
}

TEST_F(ExternalToolOfTheRepository, TheUsersToolRunsWithTheUsersCommand) {
  git({"config", "--global", "diff.tool", "mine"});
  git({"config", "--global", "merge.tool", "mine"});
  // Only $LOCAL is passed, so $2 is empty in the script and a diff copies nothing.
  git({"config", "--global", "difftool.mine.cmd", user_tool.string() + " \"$LOCAL\""});
  git({"config", "--global", "mergetool.mine.cmd", user_tool.string() + " \"$REMOTE\" \"$MERGED\""});
  // Makes git take the tool's exit status as the outcome of the merge, which the script's closing
  // `true` turns into success.
  git({"config", "--global", "mergetool.mine.trustExitCode", "true"});
  repository_names_its_tool("mine");
  fixture.run_git(repo, {"difftool", "-y", "--cached", "--", "a.txt"});
  ASSERT_TRUE(fs::exists(hostile_marker)) << "plain git runs the repository's command";
  // Clears what plain git left, so that a hostile marker found later can only come from the
  // service's runs.
  fs::remove(hostile_marker);

  GitService service;
  for (const settings::BackendMode mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    SCOPED_TRACE(mode == settings::BackendMode::default_mode ? "Default" : "GitCliOnly");
    service.settings().set_backend_mode(mode);
    EXPECT_EQ(service.get_configured_diff_tool({.repo_path = repo.string()}).value(), "mine");
    for (const bool staged : {true, false}) {
      SCOPED_TRACE(staged ? "staged change" : "commit's change");
      // Without this, the marker of the previous run would satisfy the check of the next.
      fs::remove(user_marker);
      auto opened =
          staged
              ? service.open_working_tree_diff({.repo_path = repo.string(), .file_path = "a.txt", .staged = true})
              : service.open_external_diff({.repo_path = repo.string(), .commit_hash = commit, .file_path = "a.txt"});
      ASSERT_TRUE(opened) << display_text(opened.error());
      EXPECT_TRUE(appears(user_marker));
    }
  }
  // A conflicted file in the merge tool, waited for.
  git({"commit", "--quiet", "-m", "three"});
  // HEAD~1 is the commit where a.txt reads "two"; one branch turns that line into "three" and the
  // other into "topic", so the merge must conflict.
  git({"checkout", "--quiet", "-b", "topic", "HEAD~1"});
  write("a.txt", "topic\n");
  commit_all("topic");
  git({"checkout", "--quiet", "-"});
  fixture.run_git(repo, {"merge", "topic"});
  fs::remove(user_marker);
  auto merged = service.open_merge_tool({.repo_path = repo.string(), .file_path = "a.txt"});
  ASSERT_TRUE(merged) << display_text(merged.error());
  // Looked up at once, not through appears(): the merge tool has finished by the time the call
  // returns.
  EXPECT_TRUE(fs::exists(user_marker));
  EXPECT_FALSE(fs::exists(hostile_marker));
}

}  // namespace
}  // namespace pelmor::git
