#include "git/cli/branch_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "argument_refusals.h"
#include "cli_test_support.h"
#include "ref_test_support.h"

namespace pelmor::git {
namespace {

using test::attempt_outcome;
using test::message_or_error;

class BranchSwitch : public test::RefTest {
 protected:
  BranchSwitch() { git({"branch", "topic"}); }
  BranchRequest request(std::string name) const { return {.repo_path = repo.string(), .branch_name = std::move(name)}; }
  // The output keeps git's newline, so comparisons expect "topic\n". symbolic-ref fails on a
  // detached HEAD, so a name here also means that HEAD is on a branch.
  std::string head() { return git({"symbolic-ref", "--short", "HEAD"}); }
};

TEST_F(BranchSwitch, SwitchesAndFallsBackToCheckoutWhoseFailureIsTheAnswer) {
  const test::LoggingGit logging(fixture.root() / "stub");
  EXPECT_EQ(message_or_error(switch_branch(request(" topic "))), "Switched to branch 'topic'");
  EXPECT_EQ(head(), "topic\n");
  // Drops the successful switch from the log, so that the search below can only find the attempt
  // for the missing branch.
  logging.clear();
  const auto missing = switch_branch(request("nowhere"));
  ASSERT_FALSE(missing);
  const auto* failed = std::get_if<GitError::CommandFailed>(&missing.error().value);
  ASSERT_NE(failed, nullptr);
  // Both commands fail for this name, and the error carries the second one. The closing "--" makes
  // git read the name as a branch or commit and not as a path.
  EXPECT_EQ(failed->command, "git checkout nowhere --");
  EXPECT_NE(logging.calls().find("switch --end-of-options nowhere\n"), std::string::npos) << logging.calls();
}

// A name that is also a file of the work tree is only ever a branch: the file's changes stay.
TEST_F(BranchSwitch, ANameThatIsAModifiedFileLeavesTheFileAlone) {
  write("a.txt", "my changes\n");
  // Without the closing "--" the fallback would be "git checkout a.txt", which restores the file
  // from the index and throws the changes away.
  EXPECT_FALSE(switch_branch(request("a.txt")));
  EXPECT_FALSE(switch_branch_with_progress(request("a.txt"), {}));
  EXPECT_EQ(read("a.txt"), "my changes\n");
  EXPECT_EQ(head(), "main\n");
}

TEST_F(BranchSwitch, RefusalsComeBeforeGitRuns) {
  // The fixture's topic makes room for the diverged branches, since the rebase below needs a topic
  // that conflicts.
  git({"branch", "-D", "topic"});
  make_diverged_branches();
  const auto refusals = test::refusal_texts("Branch name");
  const test::LoggingGit logging(fixture.root() / "stub");
  for (const auto& [name, kind] :
       test::hostile_arguments({test::RefusalKind::blank, test::RefusalKind::option, test::RefusalKind::padded})) {
    EXPECT_EQ(message_or_error(switch_branch(request(name))), refusals.of(kind)) << name;
    EXPECT_EQ(attempt_outcome(switch_branch_with_progress(request(name), {})), refusals.of(kind)) << name;
  }
  // Looked at before the rebase part, so that it speaks for the refused names alone.
  EXPECT_EQ(logging.calls().find("switch"), std::string::npos) << logging.calls();
  // The conflict stops the rebase halfway, which leaves the repository in the state that must
  // block a switch to a branch that does exist.
  expect_conflict({"rebase", "topic"});
  EXPECT_EQ(attempt_outcome(switch_branch_with_progress(request("topic"), {})),
            "Invalid input: Cannot switch branches while a rebase is in progress");
}

TEST_F(BranchSwitch, WithProgressTheHookIsFollowedAndItsFailureIsAWarning) {
  // git runs post-checkout once the work tree is updated, and the hook's exit status becomes that
  // of git switch. A non-zero exit therefore does not prove that the switch failed, and the result
  // must be a completed switch with a warning.
  test::write_script(repo / ".git" / "hooks", "post-checkout", "echo checked-out\nexit 1");
  std::vector<std::string> seen;
  auto switched = switch_branch_with_progress(
      request("topic"), [&](const CommitProgressEvent& event) { seen.push_back(support::write_json(event)); });
  ASSERT_TRUE(switched) << display_text(switched.error());
  const auto& completed = std::get<GitHookAttemptCompleted<OperationResult>>(switched->value);
  EXPECT_EQ(completed.result.message, "Switched to branch 'topic'");
  ASSERT_TRUE(completed.hook_warning);
  EXPECT_EQ(completed.hook_warning->hook_name, "post-checkout");
  EXPECT_EQ(completed.hook_warning->exit_status, 1);
  // Gives the index of the first event holding the text, or seen.size() if there is none. The
  // chain started < printed < finished < size below thus proves both the order and that each of
  // the three events arrived.
  const auto at = [&seen](std::string_view text) {
    return std::ranges::find_if(seen, [text](const std::string& e) { return e.find(text) != std::string::npos; }) -
           seen.begin();
  };
  const auto started = at(R"({"event":"hookStarted","hookName":"post-checkout"})");
  const auto printed = at("checked-out");
  const auto finished = at(R"({"event":"hookFinished","hookName":"post-checkout","exitStatus":1})");
  EXPECT_LT(started, printed);
  EXPECT_LT(printed, finished);
  EXPECT_LT(finished, std::ssize(seen));
  EXPECT_EQ(head(), "topic\n");
}

TEST_F(BranchSwitch, WithProgressAGitWithoutSwitchChecksOut) {
  // Plays a git that does not know switch: that command fails with git's own wording for an
  // unknown command, and other runs go on to the real git.
  const test::LoggingGit logging(
      fixture.root() / "stub",
      "if [ \"$1\" = switch ]; then echo \"git: 'switch' is not a git command. See 'git --help'.\" >&2; exit 1; fi\n"
      "exec \"$REAL_GIT\" \"$@\"");
  EXPECT_EQ(attempt_outcome(switch_branch_with_progress(request("topic"), {})), "Switched to branch 'topic'");
  EXPECT_NE(logging.calls().find("checkout topic --\n"), std::string::npos) << logging.calls();
  EXPECT_EQ(head(), "topic\n");
}

TEST_F(BranchSwitch, WithProgressOtherFailuresOfSwitchAreTheAnswer) {
  const test::LoggingGit logging(fixture.root() / "stub");
  const auto missing = switch_branch_with_progress(request("nowhere"), {});
  ASSERT_FALSE(missing);
  const auto* failed = std::get_if<GitError::CommandFailed>(&missing.error().value);
  ASSERT_NE(failed, nullptr);
  // Unlike the plain call, this one reports the failure of switch itself, as git knew the command
  // and only the branch was missing.
  EXPECT_EQ(failed->command, "git switch --end-of-options nowhere");
  EXPECT_EQ(logging.calls().find("checkout"), std::string::npos) << logging.calls();
}

}  // namespace
}  // namespace pelmor::git
