/*
 * Checks the error texts of reading, setting and unsetting a global git setting, and the check of
 * a value against a list of choices. Scripts stand in for git, so that each way of failing can be
 * produced at will.
 */
#include "git/cli/global_config.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

// A git that fails without a word, or is killed, leaves the text that names the key.
TEST(GlobalConfig, AFailureWithoutGitsWordsNamesTheKey) {
  test::GitFixture fixture;
  // In the script $$ is the shell's own process id, so the second case ends by a signal and has no
  // exit code.
  for (const std::string end : {"exit 2", "kill -9 $$"}) {
    const test::ScopedConfiguredGit git(test::write_script(fixture.root() / "bin", "git", end));
    // A kill is named after the key.
    const std::string killed =
        end == "exit 2" ? "" : ": Git was ended by signal 9 (SIGKILL: Killed) before it finished.";
    EXPECT_EQ(git_config_global_get("pull.ff"), std::unexpected("Failed to get git config pull.ff" + killed)) << end;
    EXPECT_EQ(git_config_global_set("pull.ff", "only"), std::unexpected("Failed to set git config pull.ff" + killed))
        << end;
    EXPECT_EQ(git_config_global_unset("pull.ff"), std::unexpected("Failed to unset git config pull.ff" + killed))
        << end;
  }
  // Once git has written something to its standard error, that text, trimmed, replaces the message
  // that names the key.
  const test::ScopedConfiguredGit git(test::write_script(fixture.root() / "bin", "git", "echo ' oops ' >&2; exit 3"));
  EXPECT_EQ(git_config_global_set("pull.ff", "only"), std::unexpected("oops"));
}

TEST(GlobalConfig, AChoiceIsTrimmedAndComparedExactly) {
  // The empty string is itself a choice here, which is why blank input is accepted below.
  constexpr std::array<std::string_view, 3> allowed = {"", "true", "false"};
  EXPECT_EQ(validate_config_choice(" true\t", allowed, "fetch.prune"), "true");
  EXPECT_EQ(validate_config_choice("   ", allowed, "fetch.prune"), "");
  // The error quotes the trimmed value with its case kept.
  EXPECT_EQ(validate_config_choice(" TRUE ", allowed, "fetch.prune"), std::unexpected("Invalid fetch.prune: TRUE"));
  EXPECT_EQ(validate_config_choice("tru", allowed, "fetch.prune"), std::unexpected("Invalid fetch.prune: tru"));
}

}  // namespace
}  // namespace pelmor::git
