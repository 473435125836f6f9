#include "git/cli/clone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "clone_test_support.h"
#include "file_text.h"
#include "git_fixture.h"
#include "git_remotes.h"
#include "process_watch.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class CloneThroughGit : public ::testing::Test {
 protected:
  // The environment is built from the fixture, so the fixture must be declared first; it is then
  // also destroyed last.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
};

TEST_F(CloneThroughGit, ClonesWithTheRequestedBranchAndRepliesWithTheFolder) {
  const std::string url = test::make_bare_repository(fixture);
  struct Case {
    std::optional<std::string> branch;
    std::string checked_out;
  };
  // A blank branch counts as none and gives the remote's default branch, while " other " is
  // trimmed and then used.
  const std::vector<Case> cases = {{std::nullopt, "main"}, {" \t", "main"}, {" other ", "other"}};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path into = fixture.root() / ("into-" + std::to_string(n++));
    // The address and the destination are padded with spaces as well; the reply below must hold
    // the trimmed folder.
    auto cloned = clone_repo({.repo_url = " " + url + " ", .destination = into.string() + " ", .branch = c.branch});
    ASSERT_TRUE(cloned) << display_text(cloned.error());
    EXPECT_EQ(*cloned, (OperationResult{.message = "Cloned repository to " + into.string(),
                                        .output = std::nullopt,
                                        .repo_path = into.string(),
                                        .backend_used = "git-cli"}));
    EXPECT_EQ(fixture.git(into, {"branch", "--show-current"}), c.checked_out + "\n");
  }
}

TEST_F(CloneThroughGit, AFailedCloneIsGitsCommandFailureAndRemovesNothing) {
  const fs::path into = fixture.root() / "empty";
  // git clones into an existing empty folder, so the attempt gets as far as the missing
  // repository. The folder was there before the clone, and cleaning up after the failure must not
  // take it away.
  fs::create_directories(into);
  const std::string url = "file://" + (fixture.root() / "missing.git").string();
  auto cloned = clone_repo({.repo_url = url, .destination = into.string()});
  ASSERT_FALSE(cloned);
  const auto* failed = std::get_if<GitError::CommandFailed>(&cloned.error().value);
  ASSERT_NE(failed, nullptr) << display_text(cloned.error());
  // The "--" ends the options, so neither the address nor the folder can be read as one.
  EXPECT_EQ(failed->command, "git clone --progress -- " + url + " " + into.string());
  EXPECT_NE(failed->stderr_text.find("does not appear to be a git repository"), std::string::npos)
      << failed->stderr_text;
  EXPECT_TRUE(fs::is_directory(into));
}

TEST_F(CloneThroughGit, APasswordInTheUrlLogsInWithoutReachingGitsCommandLineOrTheConfiguration) {
  test::make_bare_repository(fixture);
  const test::SmartHttpServer http(fixture, fixture.root(), test::SmartHttpServer::Mode::require_login);
  // The server's password, percent-encoded as a URL holds it.
  const std::string encoded = "open%20sesame%401";
  const std::string password(test::SmartHttpServer::login_password);
  const test::LoggingGit git(fixture.root() / "bin");

  const fs::path into = fixture.root() / "cloned";
  auto cloned = clone_repo({.repo_url = http.url("origin.git", "tester:" + encoded), .destination = into.string()});
  ASSERT_TRUE(cloned) << display_text(cloned.error());
  // The server demands a login, so a commit in the clone shows that the password did reach it by
  // some other way than the command line.
  EXPECT_EQ(fixture.git(into, {"log", "-1", "--format=%s", "main"}), "first\n");
  const std::string calls = git.calls();
  // Makes sure that the clone was logged at all; with an empty log the two searches below would
  // succeed without proving anything.
  ASSERT_NE(calls.find("clone --progress"), std::string::npos) << calls;
  EXPECT_EQ(calls.find(encoded), std::string::npos) << calls;
  // This word reads the same in the encoded and the decoded password, so the search finds either
  // form.
  EXPECT_EQ(calls.find("sesame"), std::string::npos) << calls;
  // The user name stays in the stored address and only the password is taken out.
  EXPECT_EQ(fixture.git(into, {"config", "remote.origin.url"}), http.url("origin.git", "tester") + "\n");
  std::ifstream config(into / ".git" / "config");
  const std::string stored{std::istreambuf_iterator<char>(config), std::istreambuf_iterator<char>()};
  EXPECT_EQ(stored.find("sesame"), std::string::npos) << stored;

  // The login is what the password gave: a wrong one is refused, and its failure does not show it.
  auto refused = clone_repo(
      {.repo_url = http.url("origin.git", "tester:wrong-secret"), .destination = (fixture.root() / "no").string()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(display_text(refused.error()).find("wrong-secret"), std::string::npos) << display_text(refused.error());
  // The log was not cleared in between, so it covers the refused clone as well as the first one.
  EXPECT_EQ(git.calls().find("wrong-secret"), std::string::npos) << git.calls();
}

// "@{-1}" is the branch checked out before, inside a repository that has one: the check must not
// take its meaning from whatever folder the program happens to run in.
TEST_F(CloneThroughGit, BranchNamesAreCheckedOutsideAnyRepository) {
  const fs::path repository = fixture.init_repository("here");
  fixture.write_file(repository, "a.txt", "x");
  fixture.commit_all(repository, "first");
  // Going to side and back to main puts side into HEAD's history, so "@{-1}" now resolves to it in
  // this repository.
  fixture.git(repository, {"switch", "-c", "side"});
  fixture.git(repository, {"switch", "main"});
  // Confirms that git does accept the name here. Otherwise its refusal below would not show that
  // the check runs outside the repository.
  ASSERT_EQ(fixture.run_git(repository, {"check-ref-format", "--branch", "@{-1}"}).exit_code, 0);
  const fs::path before = fs::current_path();
  // From here on, a check that used the program's current folder would find the repository and
  // accept "@{-1}".
  fs::current_path(repository);
  struct Case {
    std::optional<std::string> branch;
    std::optional<std::string> accepted;  // nullopt: refused
  };
  // "a..b" and "x y" break git's rules for ref names, whereas the spaces around feature/x are
  // trimmed before the check.
  const std::vector<Case> cases = {
      {"@{-1}", std::nullopt}, {"a..b", std::nullopt}, {"x y", std::nullopt}, {" feature/x ", "feature/x"}};
  for (const auto& c : cases) {
    auto branch = normalise_clone_branch(c.branch);
    if (c.accepted) {
      ASSERT_TRUE(branch) << *c.branch << ": " << display_text(branch.error());
      EXPECT_EQ(*branch, c.accepted) << *c.branch;
    } else {
      ASSERT_FALSE(branch) << *c.branch;
      EXPECT_EQ(display_text(branch.error()), "Invalid input: Invalid branch name format") << *c.branch;
    }
  }
  fs::current_path(before);
}

// A git that cannot give its verdict leaves the name to git clone; one that starts with '-' is
// refused before any git runs.
TEST_F(CloneThroughGit, ABranchCheckThatCannotRunAcceptsTheNameAndADashStartsNothing) {
  const fs::path log = fixture.root() / "calls.log";
  // The script notes its arguments and then kills its own shell, so the run ends by a signal and
  // not with an exit status that could count as a verdict.
  const test::ScopedConfiguredGit git(
      test::write_script(fixture.root() / "bin", "git", "echo \"$*\" >> '" + log.string() + "'\nkill -9 $$"));
  auto killed = normalise_clone_branch(" topic ");
  ASSERT_TRUE(killed) << display_text(killed.error());
  EXPECT_EQ(*killed, "topic");
  // Removes the first run's log, so that a log file found at the end can only come from the name
  // with the dash.
  fs::remove(log);
  // The space in front hides the dash unless the name is trimmed before its first character is
  // looked at.
  auto dash = normalise_clone_branch(" -x");
  ASSERT_FALSE(dash);
  EXPECT_EQ(display_text(dash.error()), "Invalid input: Invalid branch name format");
  EXPECT_FALSE(fs::exists(log));
}

// The folder's own bytes are what git gets and what a cancel removes: the lossy text of a name that
// is no UTF-8 names another folder, which stays.
TEST_F(CloneThroughGit, ACancelRemovesTheFolderByItsOwnBytes) {
  const std::string url = test::make_bare_repository(fixture);
  // Its upload-pack notes its process id, then sleeps: the clone is under way when it is cancelled.
  const fs::path pack_pid_file = fixture.root() / "upload-pack.pid";
  // Only clone is changed: the shift drops the word so that it can be written again with
  // --upload-pack behind it. The sleep holds the transfer open far longer than the cancel needs,
  // and other commands run as usual.
  const test::LoggingGit slow_clone(
      fixture.root() / "stub",
      "if [ \"$1\" = clone ]; then shift; exec \"$REAL_GIT\" clone --upload-pack='echo $$ > \"" +
          pack_pid_file.string() + "\"; sleep 30; git-upload-pack' \"$@\"; fi\nexec \"$REAL_GIT\" \"$@\"");
  // The byte 0xff cannot occur in UTF-8, yet it is a valid file name on systems that treat names
  // as plain bytes.
  const fs::path parent = fixture.root() / "\xff";
  fixture.write_file(parent, "keep.txt", "mine");
  // These three bytes are U+FFFD, the character that a lossy conversion puts in place of 0xff. A
  // path that went through such text would lead to this folder.
  const fs::path lossy_twin = fixture.root() / "\xEF\xBF\xBD" / "origin";
  fixture.write_file(lossy_twin, "other.txt", "theirs");
  // Filled in by hand, so the test starts directly at the running clone. target_existed is false
  // because origin is not there yet, which makes whatever appears in it the clone's own.
  const CheckedClone clone{.plan = {.url = url, .target = parent / "origin", .branch = std::nullopt},
                           .target_existed = false};
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The clone call blocks this thread, so another one must set the flag. It first waits for the
  // process id, so that the cancel meets a transfer under way and not a git yet to start.
  std::thread canceller([&] {
    test::pid_written_to(pack_pid_file);
    cancel->store(true);
  });
  const auto ended = run_git_clone_with_progress(clone, cancel, [](std::string_view) {});
  // Joined before the first ASSERT, because an early return would destroy a thread that is still
  // joinable, and that ends the whole program.
  canceller.join();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "Clone cancelled.");
  // Only the clone's target goes. Its parent and the file in it were there before and must stay,
  // as must the folder with the lossy name.
  EXPECT_FALSE(fs::exists(parent / "origin"));
  EXPECT_EQ(test::read_text(parent / "keep.txt"), "mine");
  EXPECT_EQ(test::read_text(lossy_twin / "other.txt"), "theirs");
}

}  // namespace
}  // namespace pelmor::git
