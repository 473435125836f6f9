#include "ai/repository/git_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cli_test_support.h"
#include "git_fixture.h"
#include "process_watch.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a fresh repository with two committed files, one exactly 65536 bytes long and one
// a byte longer, for the two sides of the limit.
class GitOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = fixture.init_repository();
    fixture.write_file(repo, "exact", std::string(65536, 'x'));
    fixture.write_file(repo, "over", std::string(65537, 'x'));
    fixture.commit_all(repo, "files");
  }

  // The fixture has to come before the environment, which is built from it and is destroyed first.
  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  fs::path repo;
  OperationContext context;
};

TEST_F(GitOutputTest, OutputUpToTheLimitComesBackAndOneByteMoreIsTooLarge) {
  // The limit is inclusive: 65536 bytes pass under a limit of 65536. With 65537 the caller gets an
  // error and no shortened text.
  auto exact = git_output(context, repo, {"show", "HEAD:exact"}, 65536);
  ASSERT_TRUE(exact) << exact.error().code.text();
  EXPECT_EQ(*exact, std::string(65536, 'x'));
  auto over = git_output(context, repo, {"show", "HEAD:over"}, 65536);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), ai_error(error_code::context_too_large));
}

TEST_F(GitOutputTest, AFailingGitIsGitFailedWhateverItSaid) {
  for (const auto& arguments : {std::vector<std::string>{"rev-parse", "--verify", "no-such-revision"},
                                std::vector<std::string>{"no-such-command"}}) {
    auto output = git_output(context, repo, arguments, 65536);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), ai_error(error_code::git_failed));
  }
  // A missing folder counts as git_failed too; git_unavailable is for a git that could not be
  // started.
  EXPECT_EQ(git_output(context, fixture.root() / "none", {"status"}, 1024).error(), ai_error(error_code::git_failed));
}

TEST_F(GitOutputTest, TheRepositorysFsmonitorHookIsNotStarted) {
  const fs::path marker = fixture.root() / "fsmonitor-ran";
  const fs::path hook = test::write_script(fixture.root(), "fsmonitor", "touch '" + marker.string() + "'");
  ASSERT_TRUE(fixture.run_git(repo, {"config", "core.fsmonitor", hook.string()}).succeeded());
  fixture.write_file(repo, "exact", "changed");
  ASSERT_TRUE(fixture.run_git(repo, {"add", "exact"}).succeeded());
  // The plain git commands above may have started the hook themselves, so the marker is cleared
  // just before the call under test.
  fs::remove(marker);
  auto output = git_output(context, repo, {"diff", "--cached", "--name-only"}, 1024);
  ASSERT_TRUE(output) << output.error().code.text();
  EXPECT_EQ(*output, "exact\n");
  EXPECT_FALSE(fs::exists(marker));
}

// The previews read commits: a signature program the repository names, and a clean filter it
// defines for a changed file, do not run, though plain git's same runs start both.
TEST_F(GitOutputTest, TheRepositorysSignatureProgramAndFiltersDoNotRun) {
  const fs::path marker = fixture.root() / "program-ran";
  // The trailing cat hands the input through, so the script also works as a clean filter when
  // plain git runs it.
  const fs::path program = test::write_script(fixture.root(), "program", "touch '" + marker.string() + "'; cat");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"gpg.program", program.string()}, {"filter.x.clean", program.string()}, {"log.showSignature", "true"}}) {
    ASSERT_TRUE(fixture.run_git(repo, {"config", key, value}).succeeded());
  }
  fixture.write_file(repo, ".gitattributes", "*.txt filter=x\n");
  fixture.write_file(repo, "a.txt", "one\n");
  // The -c option replaces the filter for this one add, so the index holds the plain "one\n".
  ASSERT_TRUE(fixture.run_git(repo, {"-c", "filter.x.clean=cat", "add", "a.txt", ".gitattributes"}).succeeded());
  const std::string tree = fixture.run_git(repo, {"write-tree"}).stdout_text();
  // A signed commit is written by hand, so no key is needed. Continuation lines of the gpgsig
  // header must start with a space, and the signature need not verify: its presence makes git log
  // call gpg.program once log.showSignature is on.
  const std::string signed_object = "tree " + tree.substr(0, tree.find('\n')) +
                                    "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> "
                                    "1700000000 +0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n =abcd\n "
                                    "-----END PGP SIGNATURE-----\n\nsigned\n";
  // hash-object prints 40 hex digits and a newline; the cut drops the newline, which update-ref
  // would not accept as part of the id.
  const std::string commit = fixture.run_git(repo, {"hash-object", "-t", "commit", "-w", "--stdin"}, signed_object)
                                 .stdout_text()
                                 .substr(0, 40);
  ASSERT_TRUE(fixture.run_git(repo, {"update-ref", "HEAD", commit}).succeeded());
  fs::remove(marker);
  const std::vector<std::vector<std::string>> reads = {{"log", "-n", "1", "--format=%s"}, {"diff", "--stat"}};
  // Plain git runs first to prove that the set-up really starts the program. Without that, a
  // missing marker after git_output would prove nothing.
  for (const auto& read : reads) {
    fixture.run_git(repo, read);
    EXPECT_TRUE(fs::exists(marker)) << "plain git runs it for " << read[0];
    fs::remove(marker);
    // The order of the reads matters here. The log pass leaves a.txt different from the staged
    // "one\n", which gives plain git diff a changed file to send through the clean filter in the
    // next pass.
    fixture.write_file(repo, "a.txt", "one\ntwo\n");
    EXPECT_TRUE(git_output(context, repo, read, 65536)) << read[0];
    EXPECT_FALSE(fs::exists(marker)) << read[0];
  }
}

TEST_F(GitOutputTest, AGitThatCannotStartIsUnavailable) {
  // A configured program that cannot be run.
  const fs::path not_executable = fixture.root() / "git-without-permission";
  fixture.write_file(fixture.root(), "git-without-permission", "#!/bin/sh\n");
  {
    // The inner block ends this setting before the PATH case below, which needs no git to be
    // configured.
    const test::ScopedConfiguredGit configured(not_executable);
    EXPECT_EQ(git_output(context, repo, {"rev-parse", "HEAD"}, 1024).error(), ai_error(error_code::git_unavailable));
  }
  // None configured and none on the search path.
  const test::ScopedVariable path("PATH", (fixture.root() / "empty").string());
  EXPECT_EQ(git_output(context, repo, {"rev-parse", "HEAD"}, 1024).error(), ai_error(error_code::git_unavailable));
}

TEST_F(GitOutputTest, GitReadsNoInputAndItsErrorOutputIsNotKept) {
  // The cat ends only when its input ends, and anything it read would be printed before "out". A
  // result of just "out\n" therefore shows an empty input and an error stream kept apart.
  const test::LoggingGit logging(fixture.root() / "bin", "cat; echo printed >&2; echo out");
  auto output = git_output(context, repo, {"anything"}, 1024);
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, "out\n");
  // After the look-up of the repository's programs, which reads no input either.
  EXPECT_EQ(logging.calls_with(" anything"), std::vector<std::string>{"-C " + repo.string() + " anything"});
}

TEST_F(GitOutputTest, AGitThatPrintsWithoutEndIsKilledAtTheLimit) {
  const fs::path pid_file = fixture.root() / "pid";
  // exec keeps the process id, so the number written by the shell is that of the endless yes. The
  // call can return only if the child is stopped at the limit.
  const test::LoggingGit logging(fixture.root() / "bin", "echo $$ > '" + pid_file.string() + "'; exec yes");
  auto output = git_output(context, repo, {"log"}, 100000);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), ai_error(error_code::context_too_large));
  const pid_t pid = test::pid_written_to(pid_file);
  ASSERT_NE(pid, 0);
  EXPECT_FALSE(test::process_running(pid));
}

TEST_F(GitOutputTest, ACancelOrThePassedDeadlineEndsTheChild) {
  const fs::path pid_file = fixture.root() / "pid";
  const test::LoggingGit logging(fixture.root() / "bin", "echo $$ > '" + pid_file.string() + "'; exec sleep 1000");
  std::stop_source cancel;
  context.stop = cancel.get_token();
  // The cancel waits for the child's process id, so it reaches a git that is already running. The
  // thread is declared after the objects it captures by reference and joins in its destructor,
  // before they go.
  std::jthread canceller([&] {
    test::pid_written_to(pid_file);
    cancel.request_stop();
  });
  auto cancelled = git_output(context, repo, {"log"}, 1024);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), ai_error(error_code::operation_cancelled));
  EXPECT_FALSE(test::process_running(test::pid_written_to(pid_file)));
  // Nothing starts once the run was cancelled.
  fs::remove(pid_file);
  // The context still holds the stopped token, so this second call must fail without writing a new
  // pid file.
  EXPECT_EQ(git_output(context, repo, {"log"}, 1024).error(), ai_error(error_code::operation_cancelled));
  EXPECT_FALSE(fs::exists(pid_file));

  // A new context is needed, as the old one would report operation_cancelled before its deadline
  // mattered.
  OperationContext timed;
  timed.deadline = std::chrono::steady_clock::now() + 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto expired = git_output(timed, repo, {"log"}, 1024);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error(), ai_error(error_code::timeout));
  // The script would sleep for 1000 s and the deadline is 300 ms away. A bound of 30 s leaves room
  // for a slow machine and still shows that the deadline ended the call.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(test::process_running(test::pid_written_to(pid_file)));
}

}  // namespace
}  // namespace pelmor::ai
