#include "git/cli/ref_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "argument_refusals.h"
#include "cli_test_support.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Check = std::function<std::expected<void, GitError>(const std::filesystem::path&, std::string_view)>;

std::string check_outcome(const std::expected<void, GitError>& checked) {
  return checked ? "accepted" : display_text(checked.error());
}

class RefNames : public test::WorkingCopyTest {};

TEST_F(RefNames, TextualFaultsAreFoundWithoutGitAndCheckRefFormatHasTheLastWord) {
  const Check remote = ensure_valid_remote_name;
  const Check tag = ensure_valid_tag_name;
  const Check branch = ensure_valid_branch_name;
  const struct {
    const char* kind;
    Check check;
    std::string name;
    std::string expected;
    bool runs_git;
  } cases[] = {
      {"remote", remote, " origin ", "accepted", true},
      {"remote", remote, "a..b", "Invalid input: Invalid remote name format", true},
      {"tag", tag, "v1.0", "accepted", true},
      {"tag", tag, "a..b", "Invalid input: Invalid tag name format", true},
      {"tag", tag, "v1~", "Invalid input: Invalid tag name format", true},
      {"branch", branch, "feature/x", "accepted", true},
      {"branch", branch, "   ", "Invalid input: Branch name cannot be empty", false},
      {"branch", branch, "a..b", "Invalid input: Invalid branch name format", true},
      {"branch", branch, "-x", "Invalid input: Invalid branch name format", true},
  };
  const test::LoggingGit logging(fixture.root() / "stub");
  for (const auto& c : cases) {
    logging.clear();
    EXPECT_EQ(check_outcome(c.check(repo, c.name)), c.expected) << c.kind << " '" << c.name << "'";
    EXPECT_EQ(!logging.calls().empty(), c.runs_git) << c.kind << " '" << c.name << "': " << logging.calls();
  }
  // Remote and tag names are refused for every hostile form without asking git.
  const struct {
    const char* kind;
    Check check;
    std::string label;
  } checks[] = {{"remote", remote, "Remote name"}, {"tag", tag, "Tag name"}};
  for (const auto& c : checks) {
    const auto refusals = test::refusal_texts(c.label);
    for (const auto& [name, refusal] : test::hostile_arguments()) {
      logging.clear();
      EXPECT_EQ(check_outcome(c.check(repo, name)), refusals.of(refusal)) << c.kind << " '" << name << "'";
      EXPECT_EQ(logging.calls(), "") << c.kind << " '" << name << "'";
    }
  }
}

TEST_F(RefNames, TheTrimmedNameIsWhatGitChecks) {
  const test::LoggingGit logging(fixture.root() / "stub");
  ASSERT_TRUE(ensure_valid_remote_name(repo, " origin "));
  ASSERT_TRUE(ensure_valid_tag_name(repo, " v1 "));
  EXPECT_EQ(logging.calls(),
            "check-ref-format --normalize refs/remotes/origin\ncheck-ref-format --normalize refs/tags/v1\n");
}

TEST_F(RefNames, ACheckThatCannotRunAcceptsTheName) {
  const auto not_a_program = fixture.root() / "git-that-cannot-run";
  fixture.write_file(fixture.root(), not_a_program.filename(), "not executable");
  const test::ScopedConfiguredGit missing(not_a_program);
  EXPECT_TRUE(ensure_valid_remote_name(repo, "a..b"));
  EXPECT_TRUE(ensure_valid_tag_name(repo, "a..b"));
  EXPECT_TRUE(ensure_valid_branch_name(repo, "a..b"));
  const test::LoggingGit killed(fixture.root() / "stub", "kill -9 $$");
  EXPECT_TRUE(ensure_valid_tag_name(repo, "a..b"));
}

}  // namespace
}  // namespace pelmor::git
