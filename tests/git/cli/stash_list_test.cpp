#include "git/cli/stash_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

Strings describe(const std::vector<StashEntry>& entries) {
  Strings texts;
  for (const auto& entry : entries)
    texts.push_back(std::to_string(entry.index) + "|" + entry.short_hash + "|" + entry.message);
  return texts;
}

TEST(StashListLines, KeepEveryLineThatNamesAnEntryAndItsWholeSubject) {
  const std::string output =
      "stash@{0}|abc1234|On main: a | b\n"
      "stash@{}|dead|no number\n"
      "stash@{-1}|dead|negative\n"
      "stash@{4294967296}|dead|too large\n"
      "stash@{1x}|dead|not a number\n"
      "refs/stash|dead|not a reflog name\n"
      "   \n"
      " stash@{+2} \r\n"
      "stash@{3}| def5678 |  subject with blanks  \r\n"
      "stash@{4}|only hash";
  EXPECT_EQ(describe(parse_stash_list(output)),
            (Strings{"0|abc1234|On main: a | b", "2||", "3|def5678|subject with blanks", "4|only hash|"}));
  EXPECT_EQ(describe(parse_stash_list("")), Strings{});
}

class StashEntries : public test::WorkingCopyTest {
 protected:
  StashEntries() {
    write("a.txt", "base\n");
    fixture.commit_all(repo, "first");
  }
  void push(const std::string& content, const std::string& message) {
    write("a.txt", content);
    git({"stash", "push", "-m", message});
  }
  StashRequest entry(std::uint32_t index) { return {.repo_path = repo.string(), .stash_index = index}; }
  Strings list() {
    auto entries = stash_list({.repo_path = repo.string()});
    EXPECT_TRUE(entries) << display_text(entries.error());
    Strings messages;
    for (const auto& e : entries.value_or(std::vector<StashEntry>{})) messages.push_back(e.message);
    return messages;
  }
};

TEST_F(StashEntries, ListApplyPopAndDropWorkOnTheNumberedEntry) {
  EXPECT_EQ(list(), Strings{});
  push("one\n", "first | piped");
  push("two\n", "second");
  push("three\n", "third");
  auto entries = stash_list({.repo_path = repo.string()});
  ASSERT_TRUE(entries) << display_text(entries.error());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[2].index, 2u);
  EXPECT_EQ((*entries)[2].message, "On main: first | piped");
  EXPECT_EQ((*entries)[2].short_hash, short_id("stash@{2}"));

  auto applied = stash_apply(entry(1));
  ASSERT_TRUE(applied) << display_text(applied.error());
  EXPECT_EQ(applied->message, "Applied stash@{1}");
  EXPECT_EQ(applied->backend_used, "git-cli");
  EXPECT_EQ(read("a.txt"), "two\n");
  git({"checkout", "--", "a.txt"});

  auto popped = stash_pop(entry(2));
  ASSERT_TRUE(popped) << display_text(popped.error());
  EXPECT_EQ(popped->message, "Popped stash@{2}");
  EXPECT_EQ(read("a.txt"), "one\n");
  git({"checkout", "--", "a.txt"});
  EXPECT_EQ(list(), (Strings{"On main: third", "On main: second"}));

  auto dropped = stash_drop(entry(0));
  ASSERT_TRUE(dropped) << display_text(dropped.error());
  EXPECT_EQ(dropped->message, "Dropped stash@{0}");
  EXPECT_EQ(list(), Strings{"On main: second"});

  auto past_end = stash_drop(entry(5));
  ASSERT_FALSE(past_end);
  const auto* failed = std::get_if<GitError::CommandFailed>(&past_end.error().value);
  ASSERT_NE(failed, nullptr) << display_text(past_end.error());
  EXPECT_EQ(failed->command, "git stash drop stash@{5}");
}

// git's merge of an entry that stops on conflicts changes the tree and keeps the entry: the reply
// tells the conflicts. An entry git refuses to apply (it would overwrite local changes, or the
// index is already unmerged) changed nothing and stays a failure.
TEST_F(StashEntries, AnEntryThatStopsOnConflictsIsReportedAsConflictsAndKept) {
  struct Case {
    const char* name;
    bool pop;
  };
  for (const Case& c : {Case{"apply", false}, Case{"pop", true}}) {
    SCOPED_TRACE(c.name);
    push("stashed\n", "mine");
    write("a.txt", std::string("committed before ") + c.name + "\n");
    fixture.commit_all(repo, "moved on");
    auto result = c.pop ? stash_pop(entry(0)) : stash_apply(entry(0));
    ASSERT_TRUE(result) << display_text(result.error());
    EXPECT_TRUE(result->has_conflicts);
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->conflicted_files, Strings{"a.txt"});
    EXPECT_EQ(result->message, "Stash conflicts in 1 file(s) - stash@{0} kept");
    EXPECT_EQ(git({"status", "--porcelain"}), "UU a.txt\n");
    EXPECT_EQ(list(), Strings{"On main: mine"});

    // With the index unmerged git refuses, and that is not this entry's conflict.
    auto again = stash_apply(entry(0));
    ASSERT_FALSE(again);
    EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(again.error().value));
    // git says why on standard output alone.
    EXPECT_NE(display_text(again.error()).find("a.txt: needs merge"), std::string::npos) << display_text(again.error());
    git({"reset", "--hard", "-q"});
    git({"stash", "drop", "-q"});
  }

  push("stashed\n", "mine");
  write("a.txt", "local edit\n");
  auto refused = stash_pop(entry(0));
  ASSERT_FALSE(refused);
  const auto* failed = std::get_if<GitError::CommandFailed>(&refused.error().value);
  ASSERT_NE(failed, nullptr) << display_text(refused.error());
  EXPECT_EQ(failed->command, "git stash pop stash@{0}");
  EXPECT_EQ(read("a.txt"), "local edit\n");
  EXPECT_EQ(list(), Strings{"On main: mine"});
}

TEST_F(StashEntries, AListingThatFailsWithoutAWordIsEmptyAndOtherFailuresAreErrors) {
  // The stand-in is not on PATH, so "git" there is the real one.
  const auto stub = fixture.root() / "stub";
  {
    test::ScopedConfiguredGit silent(test::write_script(stub, "git", "[ \"$1\" = stash ] && exit 1\nexec git \"$@\""));
    EXPECT_EQ(list(), Strings{});
  }
  test::ScopedConfiguredGit loud(
      test::write_script(stub, "git", "[ \"$1\" = stash ] && { echo broken >&2; exit 1; }\nexec git \"$@\""));
  auto entries = stash_list({.repo_path = repo.string()});
  ASSERT_FALSE(entries);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(entries.error().value));

  // A git that crashes says nothing either, and its list is not an empty one.
  test::ScopedConfiguredGit crashing(
      test::write_script(stub, "git", "[ \"$1\" = stash ] && kill -SEGV $$\nexec git \"$@\""));
  auto crashed = stash_list({.repo_path = repo.string()});
  ASSERT_FALSE(crashed);
  EXPECT_NE(display_text(crashed.error()).find("ended by signal 11 (SIGSEGV"), std::string::npos)
      << display_text(crashed.error());
}

}  // namespace
}  // namespace pelmor::git
