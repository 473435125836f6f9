/*
 * Builds git command lines from fixed words and request values and checks that a value can never
 * be read as an option. Names and revisions that start with a dash are refused, revisions follow
 * --end-of-options and paths follow --, where a leading dash is harmless. A refusal is kept inside
 * the builder and comes out of build, so chained calls need no checks in between.
 */
#include "git/git_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

using Arguments = std::vector<std::string>;

// Folds success and failure into one string for the table. Arguments are joined by spaces, so "a
// b" as one path looks the same as two.
std::string outcome(const std::expected<GitArgumentList, GitError>& built) {
  if (!built) return display_text(built.error());
  std::string joined;
  for (const auto& argument : *built) joined += (joined.empty() ? "" : " ") + argument;
  return joined;
}

TEST(GitArguments, RequestValuesCannotBecomeOptions) {
  struct Case {
    std::string name;
    std::expected<GitArgumentList, GitError> built;
    std::string expected;
  };
  // The end-of-options marker is written once, before the first revision. When several values are
  // refused, the first is reported.
  const std::vector<Case> cases = {
      {"names", GitArguments({"branch", "-m"}).add_name("Branch name", "old").add_name("Branch name", "new").build(),
       "branch -m old new"},
      {"a name like an option",
       GitArguments({"push"}).add_name("Remote", "--receive-pack=touch /tmp/x").add_name("Branch", "main").build(),
       "Invalid input: Remote cannot start with '-'"},
      {"first refusal wins", GitArguments({"push"}).add_name("Remote", "-a").add_name("Branch", "-b").build(),
       "Invalid input: Remote cannot start with '-'"},
      {"revisions after the end of options",
       GitArguments({"log", "--format=%H"}).add_revision("Revision", "main").add_revision("Revision", "topic").build(),
       "log --format=%H --end-of-options main topic"},
      {"a revision like an option", GitArguments({"log"}).add_revision("Commit hash", "--output=/tmp/x").build(),
       "Invalid input: Commit hash cannot start with '-'"},
      {"paths after the separator", GitArguments({"add"}).add_paths({"-f", "--all", "a b"}).build(),
       "add -- -f --all a b"},
      {"revision then paths",
       GitArguments({"diff"})
           .add_revision("Commit hash", "abc^")
           .add_revision("Commit hash", "abc")
           .add_paths({"-p"})
           .build(),
       "diff --end-of-options abc^ abc -- -p"},
      {"name after revisions",
       GitArguments({"difftool"}).add_revision("Revision", "a").add_name("Tool", "meld").build(),
       "difftool --end-of-options a meld"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.built), c.expected) << c.name;
}

// After revisions or paths, a further fixed word would be taken by git as a value, so the builder
// aborts the process instead of returning an error.
TEST(GitArgumentsDeathTest, OwnWordAfterValuesIsAProgrammingError) {
  EXPECT_DEATH(GitArguments({"log"}).add_revision("Revision", "main").add("--stat"), "git would read it");
  EXPECT_DEATH(GitArguments({"add"}).add_paths({"a"}).add("-f"), "git would read it");
  EXPECT_DEATH(GitArguments({"add"}).add_paths({"a"}).add_name("Name", "b"), "git would read it");
}

TEST(GitArguments, LiteralPathspecsKeepFirstAppearances) {
  // The :(literal) prefix switches off wildcards and other pathspec magic. Repeats go and the
  // order of first use stays: five inputs give three.
  EXPECT_EQ(selected_literal_pathspecs({"b", "*.txt", "b", ":(glob)x", "*.txt"}),
            (Arguments{":(literal)b", ":(literal)*.txt", ":(literal):(glob)x"}));
  EXPECT_EQ(selected_literal_pathspecs({}), Arguments{});
}

}  // namespace
}  // namespace pelmor::git
