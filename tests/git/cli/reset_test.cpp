#include "git/cli/reset.h"

#include <gtest/gtest.h>

#include <string>

#include "sequencer_test_support.h"

namespace pelmor::git {
namespace {

using test::message_or_error;

class Reset : public test::SequencerTest {
 protected:
  Reset() {
    write("a.txt", "second\n");
    fixture.commit_all(repo, "second");
  }
  ResetRequest request(std::string target, ResetMode mode) const {
    return {.repo_path = repo.string(), .target = std::move(target), .mode = mode};
  }
};

TEST_F(Reset, EachModeMovesTheBranchAndKeepsWhatItShould) {
  const std::string base = git({"rev-parse", "HEAD~1"});
  const struct {
    ResetMode mode;
    std::string flag;
    std::string message;
    std::string staged;    // git diff --cached --name-only afterwards
    std::string contents;  // a.txt afterwards
  } cases[] = {
      {ResetMode::soft, "--soft", "Reset (soft) to HEAD~1", "a.txt\n", "second\n"},
      {ResetMode::mixed, "--mixed", "Reset (mixed) to HEAD~1", "", "second\n"},
      {ResetMode::hard, "--hard", "Reset (hard) to HEAD~1", "", "base\n"},
  };
  for (const auto& c : cases) {
    const std::string tip = git({"rev-parse", "HEAD"});
    const test::LoggingGit logging(fixture.root() / "stub");
    logging.clear();
    const auto done = reset(request(" HEAD~1 ", c.mode));
    ASSERT_TRUE(done) << display_text(done.error());
    EXPECT_EQ(done->message, c.message);
    EXPECT_EQ(done->output, std::nullopt);
    EXPECT_EQ(logging.calls(), "reset " + c.flag + " HEAD~1 --\n");
    EXPECT_EQ(git({"rev-parse", "HEAD"}), base);
    EXPECT_EQ(git({"diff", "--cached", "--name-only"}), c.staged);
    EXPECT_EQ(read("a.txt"), c.contents);
    git({"reset", "--quiet", "--hard", tip.substr(0, tip.size() - 1)});
  }
}

// The target is always a commit: a file of the same name is never reset, and nothing that looks
// like an option reaches git.
TEST_F(Reset, TheTargetIsNeitherAPathNorAnOption) {
  write("a.txt", "my changes\n");
  git({"add", "a.txt"});
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_FALSE(reset(request("a.txt", ResetMode::mixed)));
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_EQ(message_or_error(reset(request(" ", ResetMode::hard))), "Invalid input: Reset target is required");
  EXPECT_EQ(message_or_error(reset(request("--hard", ResetMode::soft))),
            "Invalid input: Reset target cannot start with '-'");
  EXPECT_EQ(logging.calls(), "reset --mixed a.txt --\n");
  EXPECT_EQ(read("a.txt"), "my changes\n");
}

}  // namespace
}  // namespace pelmor::git
