#include "git/cli/status.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/sequencer_probes.h"
#include "git/porcelain_output.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::describe;
using Strings = std::vector<std::string>;

class Status : public test::WorkingCopyTest {
 protected:
  RepoStatus status_of(const fs::path& folder) {
    auto status = get_repo_status({.repo_path = folder.string()});
    EXPECT_TRUE(status) << (status ? "" : display_text(status.error()));
    return status ? *status : RepoStatus{};
  }
  RepoStatus status() { return status_of(repo); }

  // "path|additions/deletions" of `git diff-files --numstat` on the whole index, sorted.
  Strings counts_of_full_index() {
    Strings counts;
    for (const auto& entry : parse_numstat(git({"diff-files", "--numstat", "-z"}))) {
      counts.push_back(entry.path + "|" + std::to_string(entry.additions) + "/" + std::to_string(entry.deletions));
    }
    std::ranges::sort(counts);
    return counts;
  }

  // The same of the status's changed files, 99 for a count it lacks.
  static Strings unstaged_counts(const RepoStatus& status) {
    Strings counts;
    for (const auto& item : status.changed_files) {
      counts.push_back(item.path + "|" + std::to_string(item.additions.value_or(99)) + "/" +
                       std::to_string(item.deletions.value_or(99)));
    }
    std::ranges::sort(counts);
    return counts;
  }
};

std::vector<std::string> conflicts(const RepoStatus& status) {
  Strings texts;
  for (const auto& conflict : status.conflicted_files) texts.push_back(conflict.path + "|" + conflict.conflict_type);
  return texts;
}

TEST_F(Status, CleanRepositoryHasEmptyListsAndNoState) {
  write("a.txt", "one\n");
  fixture.commit_all(repo, "first");
  const RepoStatus clean = status();
  EXPECT_EQ(
      support::write_json(clean),
      R"({"changedFiles":[],"stagedFiles":[],"unversionedFiles":[],"unversionedItems":[],"submodules":[],)"
      R"("currentBranch":"main","detachedHead":false,"shallow":false,"mergeInProgress":false,)"
      R"("mergeHeadBranch":null,"conflictedFiles":[],"markedFiles":[],"mergeMessage":null,"rebaseInProgress":false,)"
      R"("rebaseOnto":null,"rebaseBranch":null,"amInProgress":false,"cherryPickInProgress":false,"cherryPickHead":null,"revertInProgress":false,)"
      R"("revertHead":null})");
}

TEST_F(Status, FilesLandInTheirListsWithTheirLineCounts) {
  write("both.txt", "1\n2\n3\n");
  write("gone.txt", "x\n");
  write("old name.txt", "moved\nlines\n");
  write("image.bin", std::string("\0\1\2", 3));
  fixture.commit_all(repo, "first");
  write("both.txt", "1\nstaged\n3\n");
  git({"add", "both.txt"});
  write("both.txt", "1\nstaged\n3\nlater\n");  // MM
  write("new.txt", "a\nb\n");
  git({"add", "new.txt"});
  write("new.txt", "a\nb\nc\n");                // AM
  git({"mv", "old name.txt", "new name.txt"});  // R
  fs::remove(repo / "gone.txt");                // D in the work tree
  write("image.bin", std::string("\0\3", 2));   // binary
  write("docs/guide.md", "text\n");             // untracked folder
  write("notes.txt", "n\n");

  const RepoStatus current = status();
  EXPECT_EQ(describe(current.changed_files),
            (Strings{"both.txt|MM|1/0", "gone.txt| D|0/1", "image.bin| M|0/0", "new.txt|AM|1/0"}));
  // A pure rename counts as git counts it: nothing added, nothing removed.
  EXPECT_EQ(describe(current.staged_files), (Strings{"both.txt|MM|1/1", "new name.txt|R |0/0", "new.txt|AM|2/0"}));
  EXPECT_EQ(current.unversioned_files, (Strings{"docs/", "notes.txt"}));
  ASSERT_EQ(current.unversioned_items.size(), 2u);
  EXPECT_EQ(current.unversioned_items[0].kind, UnversionedItemKind::directory);
  EXPECT_EQ(current.unversioned_items[1].kind, UnversionedItemKind::file);
}

// The unstaged counts, read on an index of the changed entries only, are those git gives on the
// full index, for every kind of change the status lists.
TEST_F(Status, UnstagedCountsAreThoseOfTheFullIndex) {
  write(".gitattributes", "*.crlf eol=crlf\n*.dat binary\n");
  write("edited.txt", "1\n2\n3\n");
  write("moved.txt", "1\n2\n3\n4\n5\n6\n");
  write("endings.crlf", "x\ny\n");
  write("table.dat", "1\n");
  write("becomes-link", "f\n");
  write("run.sh", "echo\n");
  fixture.commit_all(repo, "first");
  write("edited.txt", "1\nchanged\n3\nadded\n");
  git({"mv", "moved.txt", "renamed.txt"});
  write("renamed.txt", "1\n2\n3\n4\n5\n6\n7\n");
  write("endings.crlf", "x\r\nY\r\n");
  write("table.dat", "2\n");
  fs::remove(repo / "becomes-link");
  fs::create_symlink("edited.txt", repo / "becomes-link");
  fs::permissions(repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  write("planned.txt", "one\ntwo\n");
  git({"add", "--intent-to-add", "planned.txt"});

  const Strings expected = counts_of_full_index();
  const Strings counted = unstaged_counts(status());
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(counted.size(), 7u);
}

// Enough changed files that several git runs share out their counts: each file keeps its own.
TEST_F(Status, ManyChangedFilesKeepTheCountsOfTheFullIndex) {
  constexpr int files = 1100;
  for (int i = 0; i < files; ++i) write(fmt::format("d{}/f{}.txt", i % 7, i), fmt::format("line\n{}\n", i));
  fixture.commit_all(repo, "first");
  for (int i = 0; i < files; ++i) {
    const std::string name = fmt::format("d{}/f{}.txt", i % 7, i);
    if (i % 5 == 0) {
      fs::remove(repo / name);
    } else {
      write(name, fmt::format("line\n{}\n", std::string(static_cast<std::size_t>(i % 4), '\n')));
    }
  }

  const Strings expected = counts_of_full_index();
  const test::LoggingGit logging(fixture.root() / "logging-git");
  const Strings counted = unstaged_counts(status());
  EXPECT_EQ(counted.size(), static_cast<std::size_t>(files));
  EXPECT_EQ(counted, expected);
  // The status and the runs that share out the counts look up the programs they may start once.
  EXPECT_GE(logging.calls_with("diff-files").size(), 2u) << logging.calls();
  EXPECT_EQ(logging.calls_with("--show-scope").size(), 1u) << logging.calls();
}

TEST_F(Status, NamesGitWouldQuoteComeOutAsTheyAreWithCounts) {
  const Strings names = {"with space.txt", "quote\"d.txt", "tab\there.txt", "caf\xC3\xA9.txt", " lead and trail "};
  for (const auto& name : names) write(name, "one\n");
  fixture.commit_all(repo, "first");
  for (const auto& name : names) write(name, "one\ntwo\n");
  write("new line\nname.txt", "x\n");

  const RepoStatus current = status();
  Strings expected;
  for (const auto& name : names) expected.push_back(name + "| M|1/0");
  std::ranges::sort(expected);
  Strings changed = describe(current.changed_files);
  std::ranges::sort(changed);
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(current.unversioned_files, (Strings{"new line\nname.txt"}));
}

struct StoppedOperation {
  std::string name;
  std::function<void(test::WorkingCopyTest&)> stop;
  std::function<void(test::WorkingCopyTest&, const RepoStatus&)> check;
  friend void PrintTo(const StoppedOperation& operation, std::ostream* out) { *out << operation.name; }
};

class StoppedOperationStatus : public Status, public ::testing::WithParamInterface<StoppedOperation> {};

TEST_P(StoppedOperationStatus, ShowsItsStateAndConflicts) {
  make_diverged_branches();
  GetParam().stop(*this);
  const RepoStatus stopped = status();
  GetParam().check(*this, stopped);
  EXPECT_EQ(conflicts(stopped), (Strings{"a.txt|both_modified"}));
  EXPECT_TRUE(stopped.changed_files.empty());
  EXPECT_TRUE(stopped.staged_files.empty());
  EXPECT_EQ(get_conflicted_files(repo), (Strings{"a.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, StoppedOperationStatus,
    ::testing::Values(StoppedOperation{"merge", [](auto& test) { test.expect_conflict({"merge", "topic"}); },
                                       [](auto&, const RepoStatus& s) {
                                         EXPECT_TRUE(s.merge_in_progress);
                                         EXPECT_EQ(s.merge_head_branch, "topic");
                                         ASSERT_TRUE(s.merge_message);
                                         EXPECT_TRUE(s.merge_message->starts_with("Merge branch 'topic'\n"));
                                         EXPECT_FALSE(s.rebase_in_progress || s.cherry_pick_in_progress ||
                                                      s.revert_in_progress);
                                       }},
                      StoppedOperation{"merge_of_a_tag",
                                       [](auto& test) {
                                         test.git({"tag", "v1", "topic"});
                                         test.expect_conflict({"merge", "v1"});
                                       },
                                       [](auto& test, const RepoStatus& s) {
                                         EXPECT_TRUE(s.merge_in_progress);
                                         EXPECT_EQ(s.merge_head_branch, test.short_id("topic"));
                                       }},
                      StoppedOperation{"rebase",
                                       [](auto& test) {
                                         test.git({"checkout", "--quiet", "topic"});
                                         test.expect_conflict({"rebase", "main"});
                                       },
                                       [](auto& test, const RepoStatus& s) {
                                         EXPECT_TRUE(s.rebase_in_progress);
                                         EXPECT_EQ(s.rebase_onto, test.short_id("main"));
                                         EXPECT_EQ(s.rebase_branch, "topic");
                                         EXPECT_EQ(s.current_branch, "detached@" + test.short_id("HEAD"));
                                         EXPECT_TRUE(s.detached_head);
                                         EXPECT_FALSE(s.merge_in_progress);
                                       }},
                      StoppedOperation{"cherry_pick",
                                       [](auto& test) { test.expect_conflict({"cherry-pick", "topic"}); },
                                       [](auto& test, const RepoStatus& s) {
                                         EXPECT_TRUE(s.cherry_pick_in_progress);
                                         EXPECT_EQ(s.cherry_pick_head, test.short_id("topic"));
                                       }},
                      StoppedOperation{"revert",
                                       [](auto& test) {
                                         test.write("a.txt", "after\n");
                                         test.fixture.commit_all(test.repo, "after main change");
                                         test.expect_conflict({"revert", "--no-edit", "HEAD~1"});
                                       },
                                       [](auto& test, const RepoStatus& s) {
                                         EXPECT_TRUE(s.revert_in_progress);
                                         EXPECT_EQ(s.revert_head, test.short_id("HEAD~1"));
                                       }}),
    [](const auto& row) { return row.param.name; });

TEST_F(Status, UnmergedPathsWithoutAnOperationAreConflicts) {
  make_diverged_branches();
  git({"checkout", "--quiet", "topic"});
  write("a.txt", "stashed\n");
  git({"stash", "push", "--quiet"});
  git({"checkout", "--quiet", "main"});
  expect_conflict({"stash", "pop"});
  const RepoStatus current = status();
  EXPECT_EQ(conflicts(current), (Strings{"a.txt|both_modified"}));
  EXPECT_TRUE(current.changed_files.empty());
  EXPECT_TRUE(current.staged_files.empty());
  EXPECT_FALSE(current.merge_in_progress);
}

TEST_F(Status, ALinkedWorktreeShowsItsOwnMerge) {
  make_diverged_branches();
  const fs::path linked = fixture.root() / "linked";
  git({"worktree", "add", "--quiet", "-b", "side", linked.string(), "main"});
  auto merged = fixture.run_git(linked, {"merge", "topic"});
  ASSERT_FALSE(merged.succeeded());

  const RepoStatus in_linked = status_of(linked);
  EXPECT_TRUE(in_linked.merge_in_progress);
  EXPECT_EQ(in_linked.merge_head_branch, "topic");
  EXPECT_EQ(conflicts(in_linked), (Strings{"a.txt|both_modified"}));
  EXPECT_EQ(in_linked.current_branch, "side");
  EXPECT_TRUE(is_merge_in_progress(linked));
  EXPECT_FALSE(is_merge_in_progress(repo));
  EXPECT_FALSE(status().merge_in_progress);
}

TEST_F(Status, DetachedHeadAndShallowClone) {
  write("a.txt", "1\n");
  fixture.commit_all(repo, "first");
  write("a.txt", "2\n");
  const std::string head = fixture.commit_all(repo, "second");
  git({"checkout", "--quiet", "--detach"});
  const RepoStatus detached = status();
  EXPECT_EQ(detached.current_branch, "detached@" + head.substr(0, 7));
  EXPECT_TRUE(detached.detached_head);
  EXPECT_FALSE(detached.shallow);

  const fs::path clone = fixture.root() / "shallow";
  fixture.git(fixture.root(), {"clone", "--quiet", "--depth", "1", "file://" + repo.string(), clone.string()});
  EXPECT_TRUE(status_of(clone).shallow);
}

TEST_F(Status, RefusesWhatIsNoRepository) {
  EXPECT_EQ(display_text(get_repo_status({.repo_path = "  "}).error()),
            "Invalid input: Repository path cannot be empty");
  const fs::path plain = fixture.root() / "plain";
  fs::create_directories(plain);
  auto outside = get_repo_status({.repo_path = plain.string()});
  ASSERT_FALSE(outside);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(outside.error().value));
  EXPECT_TRUE(get_conflicted_files(plain).empty());
  EXPECT_FALSE(is_rebase_in_progress(plain));
}

}  // namespace
}  // namespace pelmor::git
