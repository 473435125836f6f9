/*
 * Builds small repositories on disk and checks the status read from them in process, against
 * literal lists and against the command line's answer for the same repository. Most checks call
 * the library's collector directly, so that its failure shows; those about falling back go through
 * get_repo_status, which is given the command line as a second backend. Two lists of scenarios,
 * each a function that prepares a repository on the test object, feed two parameterised suites.
 * One suite compares the in-process record with git's after comparable() has levelled the wording,
 * the other compares the scan on three threads with the scan on one. The setup must be complete
 * before a status is read, since each read takes the repository as it stands on disk.
 */
#include "git/inprocess/working_tree_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "index_bytes.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"
#include "special_files.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// "path|status|additions/deletions", "-" for an absent count.
std::string describe(const FileStatusItem& item) {
  auto count = [](const std::optional<std::uint32_t>& value) { return value ? std::to_string(*value) : "-"; };
  // A submodule's row gets a fourth part, so it can never pass for a plain file with the same
  // path, status and counts.
  return item.path + "|" + item.status + "|" + count(item.additions) + "/" + count(item.deletions) +
         (item.kind == FileEntryKind::submodule ? "|submodule" : "");
}

// Keeps the order the status gave, so a comparison with a literal list checks the sorting as well
// as the content.
Strings describe(const std::vector<FileStatusItem>& items) {
  Strings texts;
  for (const auto& item : items) texts.push_back(describe(item));
  return texts;
}

// One text for each conflict, such as "a.txt|both_modified", again in the order of the status.
Strings conflicts(const RepoStatus& status) {
  Strings texts;
  for (const auto& conflict : status.conflicted_files) texts.push_back(conflict.path + "|" + conflict.conflict_type);
  return texts;
}

// Adds the ways of reading a status to the library fixture. The members are public because the
// scenarios are free functions and lambdas that receive the test object and call write(),
// add_submodule() or expect_conflict() on it.
class InProcessStatus : public test::LibraryTest {
 public:
  // Passes the path on exactly as given, blanks included, and may be answered by either backend. A
  // failure is recorded with its text and an empty status returned, so the caller's comparisons
  // still run without touching a missing value.
  RepoStatus status_of(const std::string& path) {
    auto status = inprocess::get_repo_status({.repo_path = path}, command_line);
    EXPECT_TRUE(status) << (status ? "" : display_text(status.error()));
    return status ? *status : RepoStatus{};
  }
  RepoStatus status() { return status_of(repo.string()); }

  // The status read in process only: a failure of the library fails the test instead of falling
  // back to the command line.
  RepoStatus in_process() {
    auto repository = inprocess::discover_repository(repo.string());
    if (!repository) {
      // ASSERT macros cannot be used in a method that returns a value, so the failure is recorded
      // by hand and the empty status lets the test run on to its end.
      ADD_FAILURE() << repository.error().message;
      return {};
    }
    auto status = inprocess::collect_repo_status_with_gix(**repository);
    if (!status) {
      ADD_FAILURE() << status.error().message;
      return {};
    }
    return *status;
  }

  // The status read in process, the work tree's folders shared out over `threads` threads.
  std::string in_process_on_threads(std::size_t threads) {
    // The repository is opened afresh for each call, so two runs that are compared share no
    // handle. An error comes back as text in place of the JSON, and the comparison then prints the
    // reason.
    auto repository = inprocess::discover_repository(repo.string());
    if (!repository) return "cannot open: " + repository.error().message;
    auto status = inprocess::collect_repo_status_with_gix(**repository, threads);
    if (!status) return "failed: " + status.error().message;
    return support::write_json(*status);
  }

  // A committed repository holding the submodule "sub", checked out at the last of `commits`
  // commits of its own repository "inner".
  void add_submodule(int commits) {
    const fs::path inner = fixture.init_repository("inner");
    // The content is the round's number, so each commit has a change to record. Callers that later
    // check out HEAD~1 inside "sub" must ask for 2 commits, or there is no earlier one to go to.
    for (int i = 0; i < commits; ++i) {
      fixture.write_file(inner, "inside.txt", std::to_string(i) + "\n");
      fixture.commit_all(inner, "inner " + std::to_string(i));
    }
    write("a.txt", "one\n");
    commit_all("first");
    // Git by default refuses to clone a submodule from a local path; -c lifts that for this one
    // command and leaves the configuration alone.
    git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", inner.string(), "sub"});
    // "submodule add" only stages .gitmodules and the entry for "sub". Committing them means a
    // scenario starts with nothing staged.
    commit_all("with submodule");
  }

  void expect_conflict(std::vector<std::string> arguments) {
    // run_git hands back the output of a command that may fail, and here failure is wanted: git
    // exits with an error when it stops at a conflict. Success would mean the scenario never
    // reached the state it is meant to test.
    auto output = fixture.run_git(repo, std::move(arguments));
    ASSERT_FALSE(output.succeeded()) << "expected a conflict: " << output.stdout_text();
  }
};

TEST_F(InProcessStatus, FilesLandInTheirListsSortedWithWordsAndCounts) {
  write("both.txt", "1\n2\n3\n");
  write("gone.txt", "x\n");
  write("old name.txt", "moved\nlines\n");
  write("image.bin", std::string("\0\1\2", 3));
  write("touched.txt", "same\n");
  commit_all("first");
  write("both.txt", "1\nstaged\n3\n");
  git({"add", "both.txt"});
  // The file now has three versions. From HEAD to the index one line is replaced, 1/1 on the
  // staged side; from the index to the work tree one line is added, 1/0 on the other. Counted from
  // HEAD to the work tree it would be 2/1, which neither list may show.
  write("both.txt", "1\nstaged\n3\nlater\n");
  write("new.txt", "a\nb\n");
  git({"add", "new.txt"});
  // Moved without an edit, so one renamed row under the new name is expected, with 0/0 and no
  // deleted row for the old name.
  git({"mv", "old name.txt", "new name.txt"});
  fs::remove(repo / "gone.txt");
  // The zero byte makes git treat the content as binary. Lines are not counted there, and the
  // expected row has 0/0, not absent counts.
  write("image.bin", std::string("\0\3", 2));
  // In git's text output a path with a tab is quoted and escaped; the status must hold the real
  // tab.
  write("tab\there.txt", "quoted by git\n");
  git({"add", "tab\there.txt"});
  // Only its recorded stat information changes: not a change.
  fs::last_write_time(repo / "touched.txt", fs::last_write_time(repo / "touched.txt") - std::chrono::hours(1));

  const RepoStatus current = in_process();
  EXPECT_EQ(describe(current.changed_files),
            (Strings{"both.txt|modified|1/0", "gone.txt|deleted|0/1", "image.bin|modified|0/0"}));
  // The order is by bytes: "new name.txt" comes before "new.txt" because a blank sorts before a
  // dot.
  EXPECT_EQ(describe(current.staged_files), (Strings{"both.txt|modified|1/1", "new name.txt|renamed|0/0",
                                                     "new.txt|added|2/0", "tab\there.txt|added|1/0"}));
  EXPECT_EQ(current.current_branch, "main");
  EXPECT_FALSE(current.detached_head);
}

TEST_F(InProcessStatus, APathAnywhereInTheWorkTreeAndBlanksAroundItNameTheRepository) {
  write("deep/down/a.txt", "one\n");
  commit_all("first");
  write("deep/down/a.txt", "two\n");
  // The request names a folder two levels below the root, with blanks before it and a line end
  // after it. The reported path still counts from the repository's root, deep/down/a.txt and not
  // a.txt.
  const RepoStatus current = status_of("  " + (repo / "deep" / "down").string() + "\n");
  EXPECT_EQ(describe(current.changed_files), (Strings{"deep/down/a.txt|modified|1/1"}));
}

// One layout of tracked and untracked files with the entries it must give. A folder in the
// expected lists ends in "/", as the status writes it.
struct UntrackedCase {
  std::string name;
  Strings tracked;             // committed before the untracked files appear; none: no index at all
  Strings untracked;           // files, or folders when they end in "/"
  std::string show_untracked;  // status.showUntrackedFiles, "" for unset
  Strings reported;
  Strings directories;  // the reported entries of kind "directory"
  // Found by gtest through the argument's type, so a failing case is shown by its name and not as
  // a dump of bytes.
  friend void PrintTo(const UntrackedCase& c, std::ostream* out) { *out << c.name; }
};

class InProcessUntrackedPaths : public InProcessStatus, public ::testing::WithParamInterface<UntrackedCase> {};

TEST_P(InProcessUntrackedPaths, AreCollapsedToTheHighestFolderWithNothingTracked) {
  const UntrackedCase& c = GetParam();
  for (const auto& path : c.tracked) write(path, "tracked\n");
  // With nothing tracked the commit is skipped, so that no index file is ever written; the check
  // further down holds the case to that.
  if (!c.tracked.empty()) commit_all("tracked");
  for (const auto& path : c.untracked) {
    if (path.ends_with('/')) {
      fs::create_directories(repo / path);
    } else {
      write(path, "untracked\n");
    }
  }
  if (!c.show_untracked.empty()) git({"config", "status.showUntrackedFiles", c.show_untracked});
  if (c.tracked.empty()) {
    ASSERT_FALSE(fs::exists(repo / ".git" / "index"));
  }

  const RepoStatus current = in_process();
  EXPECT_EQ(current.unversioned_files, c.reported);
  Strings directories;
  // unversioned_items carries a kind for each entry. Collecting the folders from it checks that
  // the kind agrees with the trailing "/" in the plain list of paths.
  for (const auto& item : current.unversioned_items) {
    if (item.kind == UnversionedItemKind::directory) directories.push_back(item.path);
  }
  EXPECT_EQ(directories, c.directories);
}

// In the deep case a/b/subject.txt is tracked, so a and a/b both hold something tracked and cannot
// be collapsed. The next folder down, a/b/c, holds nothing tracked, so a/b/c/d/e.txt is reported
// as "a/b/c/". Without an index there is no tracked file at all and the collapsing goes up to the
// top folder, "src/".
INSTANTIATE_TEST_SUITE_P(
    Cases, InProcessUntrackedPaths,
    ::testing::Values(
        UntrackedCase{"NewFolderIsOneEntry", {"a.txt"}, {"new/a.txt", "new/b/c.txt"}, "", {"new/"}, {"new/"}},
        UntrackedCase{"FileBesideTrackedFiles", {"src/main.rs"}, {"src/extra.rs"}, "", {"src/extra.rs"}, {}},
        UntrackedCase{
            "FolderAtTheTop", {"a.txt"}, {"build/out.o", "notes.txt"}, "", {"build/", "notes.txt"}, {"build/"}},
        UntrackedCase{"DeepFolderBelowTrackedOnes", {"a/b/subject.txt"}, {"a/b/c/d/e.txt"}, "", {"a/b/c/"}, {"a/b/c/"}},
        UntrackedCase{"NormalModeCollapses", {"a.txt"}, {"new/a.txt", "new/b/c.txt"}, "normal", {"new/"}, {"new/"}},
        UntrackedCase{"NoneShownWhenSwitchedOff", {"a.txt"}, {"new/a.txt", "b.txt"}, "no", {}, {}},
        UntrackedCase{"WithoutAnIndexEverythingCollapsesToItsTopFolder",
                      {},
                      {"src/main.rs", "src/lib/x.rs", "top.txt"},
                      "",
                      {"src/", "top.txt"},
                      {"src/"}}));

// git lists every untracked file with status.showUntrackedFiles=all, where the scan lists folders:
// the in-process status leaves such a repository to git.
TEST_F(InProcessStatus, EveryUntrackedFileShownIsLeftToGit) {
  write("a.txt", "tracked\n");
  commit_all("tracked");
  write("new/a.txt", "untracked\n");
  git({"config", "status.showUntrackedFiles", "all"});
  auto repository = inprocess::discover_repository(repo.string());
  ASSERT_TRUE(repository);
  // The collector must refuse here and not return a collapsed list, because its failure is what
  // sends get_repo_status to the command line.
  EXPECT_FALSE(inprocess::collect_repo_status_with_gix(**repository).has_value());
  auto status = inprocess::get_repo_status({.repo_path = repo.string()}, command_line);
  ASSERT_TRUE(status) << display_text(status.error());
  // A collapsed answer would read "new/"; the file's own path shows that git was asked.
  EXPECT_EQ(status->unversioned_files, (Strings{"new/a.txt"}));
}

// Git lists files, links and folders: a FIFO, a socket or a device is no untracked file, and a
// folder holding nothing else is no untracked folder. A tracked file that became a FIFO is modified,
// and nothing is read from it. Both backends answer as `git status` does.
TEST_F(InProcessStatus, SpecialFilesAreListedAsGitListsThem) {
  write("kept.txt", "kept\n");
  write("piped.txt", "was a file\n");
  commit_all("first");
  test::SpecialFiles special;
  fs::remove(repo / "piped.txt");
  special.fifo(repo / "piped.txt");
  special.fifo(repo / "pipe");
  special.socket(repo / "sock");
  special.link_to_zero(repo / "zero");
  fs::create_directory(repo / "only-special");
  special.fifo(repo / "only-special" / "inner-pipe");
  fs::create_directory(repo / "mixed");
  special.fifo(repo / "mixed" / "inner-pipe");
  write("mixed/file.txt", "x\n");

  // Git's own answer comes first and fixes what is expected. "pipe", "sock" and "only-special" are
  // missing, "mixed/" is listed for the sake of file.txt, and "zero" is listed because it is a
  // link, whatever it leads to.
  EXPECT_EQ(git({"status", "--porcelain=v1", "--untracked-files=normal"}), " M piped.txt\n?? mixed/\n?? zero\n");
  // Each backend in its own words for the change.
  const Strings expected = {"piped.txt|modified", "?? mixed/", "?? zero"};
  const Strings expected_from_git = {"piped.txt| M", "?? mixed/", "?? zero"};
  // Folds the changed files and the untracked paths into one list, changed ones first, so a single
  // comparison also catches an entry that landed in the wrong list.
  const auto words = [](const RepoStatus& read) {
    Strings texts;
    for (const auto& item : read.changed_files) texts.push_back(item.path + "|" + item.status);
    for (const auto& path : read.unversioned_files) texts.push_back("?? " + path);
    return texts;
  };
  EXPECT_EQ(words(in_process()), expected);
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(words(*through_git), expected_from_git);
}

TEST_F(InProcessStatus, AnIntentToAddFileIsAnAdditionOfTheWorkTreeOnly) {
  write("a.txt", "one\n");
  commit_all("first");
  write("planned.txt", "content\n");
  write("empty.txt", "");
  // Such an entry puts the path in the index without its content. The whole file therefore counts
  // as added in the work tree, 1/0 for the one line of planned.txt and 0/0 for the empty file, and
  // nothing counts as staged.
  git({"add", "--intent-to-add", "planned.txt", "empty.txt"});
  const RepoStatus current = in_process();
  EXPECT_EQ(describe(current.changed_files), (Strings{"empty.txt|added|0/0", "planned.txt|added|1/0"}));
  EXPECT_TRUE(current.staged_files.empty()) << ::testing::PrintToString(describe(current.staged_files));
}

TEST_F(InProcessStatus, EveryKindOfConflictIsListedAndCountsAsModified) {
  write("both.txt", "base\n");
  write("theirs-deleted.txt", "base\n");
  write("ours-deleted.txt", "base\n");
  commit_all("base");
  // From here the branches part. "Ours" is main, the branch checked out during the merge, and
  // "theirs" is topic, so a file deleted on topic ends as deleted_by_them and one deleted on main
  // as deleted_by_us.
  git({"checkout", "--quiet", "-b", "topic"});
  write("both.txt", "topic\n");
  write("ours-deleted.txt", "topic\n");
  // This path is missing from the common base and gets different content on each branch, which
  // makes it both_added and not both_modified.
  write("added.txt", "topic\n");
  fs::remove(repo / "theirs-deleted.txt");
  commit_all("topic");
  git({"checkout", "--quiet", "main"});
  write("both.txt", "main\n");
  write("theirs-deleted.txt", "main\n");
  write("added.txt", "main\n");
  fs::remove(repo / "ours-deleted.txt");
  commit_all("main");
  expect_conflict({"merge", "topic"});

  const RepoStatus current = in_process();
  const Strings expected = {"added.txt|both_added", "both.txt|both_modified", "ours-deleted.txt|deleted_by_us",
                            "theirs-deleted.txt|deleted_by_them"};
  EXPECT_EQ(conflicts(current), expected);
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git);
  EXPECT_EQ(conflicts(*through_git), expected);
  // Conflicted paths are conflicts only: never a change that could be staged with its markers.
  EXPECT_TRUE(current.changed_files.empty());
  EXPECT_TRUE(current.staged_files.empty());
  EXPECT_TRUE(current.merge_in_progress);
  // Git's message for this merge begins "Merge branch 'topic'", and that is where the name comes
  // from.
  EXPECT_EQ(current.merge_head_branch, "topic");
}

TEST_F(InProcessStatus, AStoppedRevertListsItsConflictsToo) {
  make_diverged_branches();
  write("a.txt", "again\n");
  commit_all("after main change");
  // The commit to undo lies one below the tip, and the tip changed a.txt again, so the revert
  // cannot apply and stops.
  const std::string reverted = git({"rev-parse", "HEAD~1"});
  // rev-parse ends its output with a line end; the first 40 characters are the full SHA-1 id
  // without it.
  expect_conflict({"revert", "--no-edit", reverted.substr(0, 40)});
  const RepoStatus current = in_process();
  EXPECT_TRUE(current.revert_in_progress);
  EXPECT_EQ(current.revert_head, git({"rev-parse", "--short", "HEAD~1"}).substr(0, 7));
  EXPECT_EQ(conflicts(current), (Strings{"a.txt|both_modified"}));
  EXPECT_TRUE(current.changed_files.empty());
}

TEST_F(InProcessStatus, StoppedCherryPickAndRebaseShowTheirStateFiles) {
  make_diverged_branches();
  // Named by the short id, as git's own status names the commit being picked.
  const std::string topic = git({"rev-parse", "--short", "topic"}).substr(0, 7);
  expect_conflict({"cherry-pick", "topic"});
  RepoStatus current = in_process();
  EXPECT_TRUE(current.cherry_pick_in_progress);
  EXPECT_EQ(current.cherry_pick_head, topic);
  EXPECT_EQ(conflicts(current), (Strings{"a.txt|both_modified"}));
  // The cherry-pick has to be ended before the rebases, since git would not switch to topic with a
  // conflict still in the index.
  git({"cherry-pick", "--abort"});

  // Named as git's own status names them: the branch, and the target by its short id.
  const std::string short_main = git({"rev-parse", "--short", "main"}).substr(0, 7);
  // Git keeps a stopped rebase in .git/rebase-merge, or in .git/rebase-apply when run with
  // --apply. Running both ways checks that the target and the branch are found in either folder.
  for (const std::vector<std::string>& rebase :
       {std::vector<std::string>{"rebase", "main"}, std::vector<std::string>{"rebase", "--apply", "main"}}) {
    // A rebase works on the branch that is checked out. The first round comes here from the
    // cherry-pick's branch, so topic has to be chosen explicitly.
    git({"checkout", "--quiet", "topic"});
    expect_conflict(rebase);
    current = in_process();
    EXPECT_TRUE(current.rebase_in_progress) << rebase[1];
    EXPECT_EQ(current.rebase_onto, short_main) << rebase[1];
    EXPECT_EQ(current.rebase_branch, "topic") << rebase[1];
    EXPECT_EQ(conflicts(current), (Strings{"a.txt|both_modified"}));
    git({"rebase", "--abort"});
  }
}

// A merge message and the branch name it must give; an absent branch means that the message names
// none.
struct MergeMessageCase {
  std::optional<std::string> message;  // MERGE_MSG, absent: no file
  std::optional<std::string> branch;
};

TEST_F(InProcessStatus, TheMergedBranchComesFromTheFirstLineOfTheMergeMessage) {
  write("a.txt", "one\n");
  const std::string head = commit_all("first");
  // The file MERGE_HEAD marks a merge in progress, so no real merge is needed. It gets the id of
  // an existing commit, here simply HEAD's own.
  write(".git/MERGE_HEAD", head + "\n");
  // The name runs from the opening quote to the closing one, or to the end of the line if there is
  // none, and loses the blanks around it: "' spaced out '" gives "spaced out". An empty name
  // counts as none. So does a line about a tag, or one with a blank before "Merge", since the
  // wording must stand at the very start.
  const std::vector<MergeMessageCase> cases = {
      {"Merge branch 'feature/x' into main\n\n# comment\n", "feature/x"},
      {"Merge remote-tracking branch 'origin/main'\r\nmore", "origin/main"},
      {"Merge branch ' spaced out '\n", "spaced out"},
      {"Merge branch 'unclosed name  \n", "unclosed name"},
      {"Merge branch ''\n", std::nullopt},
      {"Merge tag 'v1.0'\n", std::nullopt},
      {" Merge branch 'indented'\n", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Removed in each round so that the case without a message does not find the previous one;
    // removing a missing file is no error.
    fs::remove(repo / ".git" / "MERGE_MSG");
    if (c.message) write(".git/MERGE_MSG", *c.message);
    const RepoStatus current = in_process();
    EXPECT_TRUE(current.merge_in_progress);
    EXPECT_EQ(current.merge_head_branch, c.branch) << c.message.value_or("(no file)");
    // The message is returned as it was written, comment lines included, and an empty file gives
    // an empty text, which differs from no file.
    EXPECT_EQ(current.merge_message, c.message);
  }
}

// What both backends must agree on (below, beside the scenarios that compare them).
std::string comparable(RepoStatus status);

TEST_F(InProcessStatus, UnmergedPathsWithoutAnOperationAreConflicts) {
  write("a.txt", "base\n");
  write("b.txt", "base\n");
  commit_all("base");
  write("a.txt", "stashed\n");
  // Stashing puts a.txt back to "base". The commit that follows changes the same line in another
  // way, so popping the stash has to merge the two and stops.
  git({"stash", "push", "--quiet"});
  write("a.txt", "committed\n");
  commit_all("moved on");
  expect_conflict({"stash", "pop"});

  // A stash pop leaves unmerged entries in the index but no MERGE_HEAD or other state file. The
  // conflicts must therefore be read from the index alone, not only when some operation is known
  // to be running.
  const RepoStatus current = in_process();
  EXPECT_FALSE(current.merge_in_progress || current.rebase_in_progress || current.cherry_pick_in_progress ||
               current.revert_in_progress);
  EXPECT_EQ(conflicts(current), (Strings{"a.txt|both_modified"}));
  EXPECT_TRUE(current.changed_files.empty());
  EXPECT_TRUE(current.staged_files.empty());
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git);
  EXPECT_EQ(conflicts(*through_git), conflicts(current));
  EXPECT_EQ(comparable(current), comparable(*through_git));
}

// A refused index is left to git, whatever git makes of it.
TEST_F(InProcessStatus, AHostileIndexFallsBackToGit) {
  write("a.txt", "one\n");
  commit_all("first");
  for (const auto& hostile : test::hostile_indexes()) {
    if (hostile.name != "unsorted" && hostile.name != "path ../sibling/x" && hostile.name != "rebuilt") continue;
    {
      // The stream lives for this one statement and is flushed and closed at its end, so the bytes
      // are on disk before the repository is opened.
      std::ofstream(repo / ".git" / "index", std::ios::binary | std::ios::trunc) << hostile.bytes;
    }
    auto repository = inprocess::discover_repository(repo.string());
    ASSERT_TRUE(repository);
    const auto read_in_process = inprocess::collect_repo_status_with_gix(**repository);
    ASSERT_FALSE(read_in_process) << hostile.name;
    // The prefix shows that the index itself was the reason for the refusal and not some other
    // step of the status.
    EXPECT_TRUE(read_in_process.error().message.starts_with("index: ")) << read_in_process.error().message;
    // Git may accept or reject such an index, so a status and an error are both turned into text.
    // What counts is that both ways of asking give the same answer.
    const auto answer = [](const std::expected<RepoStatus, GitError>& status) {
      return status ? support::write_json(*status) : display_text(status.error());
    };
    EXPECT_EQ(answer(inprocess::get_repo_status({.repo_path = repo.string()}, command_line)),
              answer(command_line.get_repo_status({.repo_path = repo.string()})))
        << hostile.name;
  }
}

TEST_F(InProcessStatus, TheRebaseTargetIsReadFromEitherStateFolder) {
  write("a.txt", "one\n");
  commit_all("first");
  // A file with nothing but blanks counts as no target, so the reading goes on to the other
  // folder, where " abc123 " is trimmed to "abc123".
  write(".git/rebase-merge/onto", " \n");
  write(".git/rebase-apply/onto", " abc123 \n");
  EXPECT_EQ(in_process().rebase_onto, "abc123");
  // Only the file goes; both state folders stay. The rebase is therefore still in progress, with a
  // target that is unknown and not empty.
  fs::remove(repo / ".git" / "rebase-apply" / "onto");
  const RepoStatus current = in_process();
  EXPECT_TRUE(current.rebase_in_progress);
  EXPECT_EQ(current.rebase_onto, std::nullopt);
  EXPECT_TRUE(current.conflicted_files.empty());
}

TEST_F(InProcessStatus, ADetachedHeadIsNamedBySevenDigitsOfItsCommit) {
  write("a.txt", "one\n");
  const std::string head = commit_all("first");
  git({"checkout", "--quiet", "--detach"});
  const RepoStatus current = in_process();
  // The branch field is filled even without a branch, so detached_head is what tells such a name
  // from a real one.
  EXPECT_EQ(current.current_branch, "detached@" + head.substr(0, 7));
  EXPECT_TRUE(current.detached_head);
}

TEST_F(InProcessStatus, ARepositoryWithoutCommitsHasItsBranchAndStagedFiles) {
  write("a.txt", "one\ntwo\n");
  // There is no commit to compare with, so the staged file is counted against nothing: both its
  // lines are additions, 2/0. The branch name comes from HEAD, which names main before main has a
  // commit.
  git({"add", "a.txt"});
  const RepoStatus current = in_process();
  EXPECT_EQ(current.current_branch, "main");
  EXPECT_FALSE(current.detached_head);
  EXPECT_EQ(describe(current.staged_files), (Strings{"a.txt|added|2/0"}));
}

TEST_F(InProcessStatus, AShallowCloneSaysSo) {
  write("a.txt", "one\n");
  commit_all("first");
  write("a.txt", "two\n");
  commit_all("second");
  const fs::path shallow = fixture.root() / "shallow";
  fixture.git(fixture.root(), {"clone", "--quiet", "--depth=1", "file://" + repo.string(), shallow.string()});
  // The readers of the fixture work on repo, so it is turned to the clone.
  repo = shallow;
  EXPECT_TRUE(in_process().shallow);
}

TEST_F(InProcessStatus, ADirtySubmoduleIsKnownFromTheWalk) {
  add_submodule(1);
  // inside.txt is tracked within "sub", so the submodule is dirty while the commit checked out
  // there is still the recorded one.
  write("sub/inside.txt", "changed\n");

  const RepoStatus current = in_process();
  ASSERT_EQ(current.submodules.size(), 1u);
  EXPECT_TRUE(current.submodules[0].dirty);
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git);
  // Compares the complete submodule records, so the fields besides the dirty mark must match git's
  // too.
  EXPECT_EQ(support::write_json(current.submodules), support::write_json(through_git->submodules));
}

// The library cannot read these repositories: the command line answers, with its own words.
struct FallbackCase {
  std::string name;
  // Must leave a repository in which a.txt is committed with one line, because the test then
  // overwrites that file and expects 1/1.
  std::function<void(test::LibraryTest&)> make;
  friend void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }
};

class InProcessStatusFallback : public InProcessStatus, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(InProcessStatusFallback, GivesTheCommandLinesStatus) {
  GetParam().make(*this);
  write("a.txt", "changed\n");
  const RepoStatus current = status();
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(support::write_json(current), support::write_json(*through_git));
  // The two letters " M" prove who answered: read in process, the status would be "modified".
  EXPECT_EQ(describe(current.changed_files), (Strings{"a.txt| M|1/1"}));
}

INSTANTIATE_TEST_SUITE_P(Repositories, InProcessStatusFallback,
                         ::testing::Values(FallbackCase{"SplitIndex",
                                                        [](test::LibraryTest& test) {
                                                          test.write("a.txt", "one\n");
                                                          test.commit_all("first");
                                                          // This moves the entries into a shared file beside
                                                          // the index, so .git/index alone no longer holds the
                                                          // complete list.
                                                          test.git({"update-index", "--split-index"});
                                                        }},
                                           FallbackCase{"Sha256Objects", [](test::LibraryTest& test) {
                                                          // The object format is fixed when a repository is
                                                          // made, so the fixture's own is removed and a new
                                                          // one created in its place.
                                                          fs::remove_all(test.repo);
                                                          fs::create_directories(test.repo);
                                                          test.git({"init", "--quiet", "--object-format=sha256",
                                                                    "--initial-branch=main"});
                                                          test.write("a.txt", "one\n");
                                                          test.commit_all("first");
                                                        }}));

TEST_F(InProcessStatus, AFolderOutsideAnyRepositoryGetsTheCommandLinesAnswer) {
  const RepoRequest request{.repo_path = outside().string()};
  auto current = inprocess::get_repo_status(request, command_line);
  auto through_git = command_line.get_repo_status(request);
  ASSERT_FALSE(current);
  ASSERT_FALSE(through_git);
  // The two errors must read the same, so a caller cannot tell from the text that the library was
  // tried first.
  EXPECT_EQ(display_text(current.error()), display_text(through_git.error()));
}

// Each status walks the work tree beside its staged walk and its two line-count runs; several at
// once on one repository must each see the same status.
TEST_F(InProcessStatus, ReadsRunningTogetherSeeTheSameStatus) {
  write("a.txt", "one\n");
  write("b.txt", "two\n");
  commit_all("first");
  write("a.txt", "one\nmore\n");
  write("b.txt", "staged\n");
  git({"add", "b.txt"});
  write("new/c.txt", "new\n");
  // Read before the threads start, and without a fallback. Should one of the later reads fall back
  // to git, its row for a.txt would say " M" where this says "modified", and the comparison would
  // fail.
  const std::string wanted = support::write_json(in_process());
  // One slot for each thread and round, all made beforehand: thread 2 in round 1 writes slot 7. No
  // slot is shared and the vector never grows, so the threads need no lock.
  std::vector<std::string> seen(4 * 3);
  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < 4; ++thread) {
    // The thread's number is copied because the loop goes on changing the variable; everything
    // else is taken by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, thread] {
      for (std::size_t round = 0; round < 3; ++round) {
        auto status = inprocess::get_repo_status({.repo_path = repo.string()}, command_line);
        seen[thread * 3 + round] = status ? support::write_json(*status) : display_text(status.error());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& status : seen) EXPECT_EQ(status, wanted);
}

TEST_F(InProcessStatus, ACleanWorkTreeStartsNoGitForCounts) {
  write("a.txt", "one\n");
  commit_all("first");
  // Made only after the commit, so the git calls that prepare the repository do not fall into its
  // lifetime.
  test::RecordingGit recording(fixture.root() / "bin");
  const RepoStatus current = in_process();
  EXPECT_TRUE(current.changed_files.empty());
  EXPECT_FALSE(recording.ran()) << recording.starts();
}

// The counts of changed files are the program's own: only what git alone counts starts it.
TEST_F(InProcessStatus, ChangedFilesAreCountedWithoutStartingGit) {
  write("a.txt", "one\n");
  write("gone.txt", "one\ntwo\n");
  commit_all("first");
  write("a.txt", "one\ntwo\n");
  fs::remove(repo / "gone.txt");
  test::RecordingGit recording(fixture.root() / "bin");
  const RepoStatus current = in_process();
  // gone.txt is no longer on disk, so its count of 0/2 has to come from the content git stored.
  EXPECT_EQ(describe(current.changed_files), (Strings{"a.txt|modified|1/0", "gone.txt|deleted|0/2"}));
  EXPECT_FALSE(recording.ran()) << recording.starts();
}

// The two backends fill one record; they may differ only where the in-process status is
// documented to: its status words (each the letter git writes) and untracked folders collapsed.
struct Scenario {
  std::string name;
  // Runs on the test object before the first status is read, and leaves the repository in the
  // state to be compared.
  std::function<void(InProcessStatus&)> make;
  friend void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }
};

// The letter a file row's badge shows: git's own letter of the row's side, or the in-process
// status word's.
std::string badge_letter(const std::string& status, bool staged) {
  static const std::map<std::string, std::string> words = {
      {"added", "A"}, {"deleted", "D"}, {"modified", "M"}, {"renamed", "R"}, {"typechange", "T"}};
  // The in-process words are looked up first. Otherwise a text of two characters is taken as git's
  // pair, the index's letter before the work tree's: " M" gives "M" for a changed file, while "R "
  // gives "R" for a staged one. Other texts pass through unchanged.
  if (auto word = words.find(status); word != words.end()) return word->second;
  return status.size() == 2 ? std::string(1, status[staged ? 0 : 1]) : status;
}

// What both backends must agree on.
std::string comparable(RepoStatus status) {
  // The status came in by value, so the rows are rewritten in a copy and the caller's record stays
  // as it was read.
  for (auto* files : {&status.changed_files, &status.staged_files}) {
    const bool staged = files == &status.staged_files;
    for (auto& item : *files) {
      // Submodule rows keep their status, so there the two backends have to agree without any
      // levelling.
      if (item.kind != FileEntryKind::submodule) item.status = badge_letter(item.status, staged);
    }
    // Sorted by path so that a different order of rows is not reported as a difference. Only the
    // changed and staged files get this; the other lists must already agree in their order.
    std::ranges::sort(*files, std::ranges::less{}, &FileStatusItem::path);
  }
  return support::write_json(status);
}

class InProcessStatusSameAsGit : public InProcessStatus, public ::testing::WithParamInterface<Scenario> {};

TEST_P(InProcessStatusSameAsGit, ExceptForTheDocumentedDifferences) {
  GetParam().make(*this);
  const RepoStatus current = in_process();
  auto through_git = command_line.get_repo_status({.repo_path = repo.string()});
  ASSERT_TRUE(through_git) << display_text(through_git.error());
  EXPECT_EQ(comparable(current), comparable(*through_git));
}

// Used both for the comparison with git and for the comparison of thread counts, so a scenario
// added here is checked in two ways.
const std::vector<Scenario> scenarios = {Scenario{"Clean",
                                                  [](InProcessStatus& t) {
                                                    t.write("a.txt", "one\n");
                                                    t.commit_all("first");
                                                  }},
                                         Scenario{"EveryKindOfChange",
                                                  [](InProcessStatus& t) {
                                                    t.write("keep.txt", "1\n2\n3\n");
                                                    t.write("gone.txt", "x\n");
                                                    t.write("staged-gone.txt", "y\n");
                                                    t.write("dir/file.txt", "z\n");
                                                    t.write("binary.bin", std::string("\0\1", 2));
                                                    t.commit_all("first");
                                                    t.write("keep.txt", "1\ntwo\n3\n");
                                                    t.git({"add", "keep.txt"});
                                                    // Changed once more after staging, so the same path
                                                    // has to appear in both lists, each with its own
                                                    // counts.
                                                    t.write("keep.txt", "1\ntwo\n3\nfour\n");
                                                    fs::remove(t.repo / "gone.txt");
                                                    // "git rm" takes the file out of the index and the
                                                    // work tree together, which makes it a staged
                                                    // deletion only; gone.txt above is the opposite
                                                    // case.
                                                    t.git({"rm", "--quiet", "staged-gone.txt"});
                                                    t.write("dir/file.txt", "zz\n");
                                                    t.write("binary.bin", std::string("\0\2", 2));
                                                    t.write("added.txt", "new\n");
                                                    t.git({"add", "added.txt"});
                                                    t.write("untracked/a.txt", "u\n");
                                                    // dir holds a tracked file, so this one is listed by
                                                    // its own path, while the folder "untracked" is
                                                    // listed as one entry.
                                                    t.write("dir/loose.txt", "u\n");
                                                    t.write("top.txt", "u\n");
                                                    // Written after the commit, so the file with the
                                                    // rules is itself untracked and must be listed,
                                                    // although what it names must not be.
                                                    t.write(".gitignore", "*.log\nignored/\n");
                                                    t.write("skip.log", "ignored\n");
                                                    t.write("ignored/x.txt", "ignored\n");
                                                  }},
                                         Scenario{"MergeConflict",
                                                  [](InProcessStatus& t) {
                                                    t.make_diverged_branches();
                                                    t.write("other.txt", "untracked\n");
                                                    t.expect_conflict({"merge", "topic"});
                                                  }},
                                         Scenario{"CherryPickConflict",
                                                  [](InProcessStatus& t) {
                                                    t.make_diverged_branches();
                                                    t.expect_conflict({"cherry-pick", "topic"});
                                                  }},
                                         Scenario{"RebaseConflict",
                                                  [](InProcessStatus& t) {
                                                    t.make_diverged_branches();
                                                    t.git({"checkout", "--quiet", "topic"});
                                                    t.expect_conflict({"rebase", "main"});
                                                  }},
                                         Scenario{"DetachedWithChanges",
                                                  [](InProcessStatus& t) {
                                                    t.write("a.txt", "one\n");
                                                    t.commit_all("first");
                                                    t.git({"checkout", "--quiet", "--detach"});
                                                    t.write("a.txt", "two\n");
                                                  }},
                                         Scenario{"NoCommitsYet",
                                                  [](InProcessStatus& t) {
                                                    t.write("a.txt", "one\n");
                                                    t.git({"add", "a.txt"});
                                                    t.write("b.txt", "two\n");
                                                  }},
                                         Scenario{"SubmoduleMovedAndDirty",
                                                  [](InProcessStatus& t) {
                                                    t.add_submodule(2);
                                                    // HEAD records the second commit of "inner". Going
                                                    // back one makes the submodule moved, and the
                                                    // untracked file written next makes it dirty as
                                                    // well.
                                                    t.fixture.git(t.repo / "sub", {"checkout", "--quiet", "HEAD~1"});
                                                    t.write("sub/untracked.txt", "dirt\n");
                                                  }},
                                         Scenario{"SubmoduleOnlyInHead", [](InProcessStatus& t) {
                                                    t.add_submodule(1);
                                                    // With --cached only the index loses the entry. The
                                                    // folder "sub" with its checkout stays on disk, so
                                                    // HEAD knows a submodule that the index does not.
                                                    t.git({"rm", "--quiet", "--cached", "sub"});
                                                    t.git({"rm", "--quiet", "--cached", ".gitmodules"});
                                                    fs::remove(t.repo / ".gitmodules");
                                                  }}};

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessStatusSameAsGit, ::testing::ValuesIn(scenarios));

// Shared out over threads, the scan of the work tree must see what one thread sees: every folder
// scanned once, whether the index, the work tree or both hold it.
class InProcessStatusOnThreads : public InProcessStatus, public ::testing::WithParamInterface<Scenario> {};

TEST_P(InProcessStatusOnThreads, IsTheStatusOfOneThread) {
  GetParam().make(*this);
  // The scan on one thread is the reference. The complete JSON is compared, so the order of the
  // entries and their counts must not depend on the sharing out either.
  const std::string alone = in_process_on_threads(1);
  EXPECT_EQ(in_process_on_threads(3), alone);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessStatusOnThreads, ::testing::ValuesIn(scenarios));

// Changes in files and folders at the top and below, in several top-level folders.
void change_in_every_folder(InProcessStatus& t) {
  // Four folders and two files at the top give the threads several names to share out, and the
  // files in "deeper" make each share go below its first level.
  for (const std::string folder : {"a", "b", "c", "d"}) {
    t.write(folder + "/kept.txt", "1\n2\n");
    t.write(folder + "/changed.txt", "1\n2\n");
    t.write(folder + "/deeper/gone.txt", "x\n");
  }
  t.write("top.txt", "1\n");
  t.write("top-gone.txt", "1\n");
  // Takes in whatever the scenario wrote before its call as well, which is how .gitattributes
  // comes to be tracked in the filter scenario.
  t.commit_all("first");
  for (const std::string folder : {"a", "b", "c", "d"}) {
    // Against the committed "1, 2" this is two lines added and one removed, 2/1. With the deletion
    // and the new file, each folder then has one entry of each sort.
    t.write(folder + "/changed.txt", "1\nchanged\n3\n");
    fs::remove(t.repo / folder / "deeper" / "gone.txt");
    t.write(folder + "/new.txt", "untracked\n");
  }
  t.write("top.txt", "1\n2\n");
  fs::remove(t.repo / "top-gone.txt");
}

// Sets `file`'s modification time to `time`, or the index's to the file's.
void set_time(const fs::path& file, const struct timespec& time) {
  // utimensat takes the access time first and the modification time second; both are set to the
  // same value.
  const struct timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec modified_at(const fs::path& file) {
  struct stat status{};
  EXPECT_EQ(::lstat(file.c_str(), &status), 0);
  // st_mtim keeps the nanoseconds, so a time read here can be put back exactly.
  return status.st_mtim;
}

const std::vector<Scenario> folder_scenarios = {
    Scenario{"FilesAtTheTop", change_in_every_folder},
    Scenario{"UntrackedFoldersAtTheTop",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               t.write("build/out/x.o", "object\n");
               t.write("notes/today.txt", "note\n");
               t.write("zz-new.txt", "untracked\n");
               // Git does not track or list empty folders, so this one must not show up among the
               // untracked ones.
               fs::create_directories(t.repo / "empty-folder");
             }},
    Scenario{"IgnoredFolderAtTheTop",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               t.write(".gitignore", "ignored/\n*.log\n");
               t.write("ignored/a/x.txt", "ignored\n");
               t.write("a/debug.log", "ignored\n");
               t.write("top.log", "ignored\n");
             }},
    Scenario{"SubmoduleAtTheTop",
             [](InProcessStatus& t) {
               t.add_submodule(2);
               change_in_every_folder(t);
               // Has to come after the last commit, which would otherwise record the moved
               // submodule and leave no difference to find.
               t.fixture.git(t.repo / "sub", {"checkout", "--quiet", "HEAD~1"});
               t.write("sub/untracked.txt", "dirt\n");
             }},
    Scenario{"OneFolderAtTheTop",
             [](InProcessStatus& t) {
               // There is a single name at the top here, so the tree cannot be cut by top-level
               // names even when three threads are asked for.
               t.write("src/a.txt", "1\n");
               t.write("src/deep/b.txt", "1\n");
               t.commit_all("first");
               t.write("src/a.txt", "2\n");
               t.write("src/new/c.txt", "untracked\n");
             }},
    Scenario{"AFileBecameAFolder",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               // The index still holds the file top.txt and the files below d, while on disk the
               // first is a folder and the second a file. One name thus has two different kinds,
               // and has to be handled once all the same.
               fs::remove(t.repo / "top.txt");
               t.write("top.txt/inside.txt", "now a folder\n");
               fs::remove_all(t.repo / "d");
               t.write("d", "now a file\n");
             }},
    Scenario{"StagedAndConflicted",
             [](InProcessStatus& t) {
               t.make_diverged_branches();
               change_in_every_folder(t);
               t.expect_conflict({"merge", "topic"});
               // Stages the changes in the folder a, the deletion included. The path does not
               // match the conflicted a.txt, so staged, unstaged and unmerged entries stand side
               // by side.
               t.git({"add", "a"});
               t.write("c/planned.txt", "planned\n");
               t.git({"add", "--intent-to-add", "c/planned.txt"});
             }},
    Scenario{"ModesLinksAndTimesOnly",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               fs::create_symlink("kept.txt", t.repo / "a" / "link");
               t.write("tool.sh", "#!/bin/sh\n");
               t.commit_all("links and tools");
               // Only the mode differs afterwards: the file is modified though none of its lines
               // is.
               fs::permissions(t.repo / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
               fs::remove(t.repo / "a" / "link");
               // Git stores a link's target as its content, so the new target is a change even
               // though the link was only replaced by another link.
               fs::create_symlink("changed.txt", t.repo / "a" / "link");
               t.write("b/kept.txt", "1\n2\n");  // the same content, newer times
             }},
    Scenario{"TypeChangesStagedAndNot",
             [](InProcessStatus& t) {
               t.write("file.txt", "a file\n");
               t.write("staged.txt", "a file too\n");
               fs::create_symlink("file.txt", t.repo / "link");
               t.commit_all("a file and a link");
               fs::remove(t.repo / "file.txt");
               // One change of type stays in the work tree, a file that became a link. The other,
               // a link that became a file, is staged below, so both lists get one.
               fs::create_symlink("staged.txt", t.repo / "file.txt");
               fs::remove(t.repo / "link");
               t.write("link", "now a file\n");
               t.git({"add", "link"});
             }},
    Scenario{"AnExecutableBitGitIsToldToIgnore",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               // With this setting git disregards the executable bit on disk, so a/kept.txt must
               // not be reported.
               t.git({"config", "core.fileMode", "false"});
               fs::permissions(t.repo / "a" / "kept.txt", fs::perms::owner_exec, fs::perm_options::add);
             }},
    Scenario{"FiltersCleanTheContentFirst",
             [](InProcessStatus& t) {
               t.write(".gitattributes", "*.txt text eol=crlf\n");
               change_in_every_folder(t);
               // Written back with line ends the filter removes: the same content for git.
               t.write("a/kept.txt", "1\r\n2\r\n");
               // This one still differs once the line ends are cleaned, 3 in place of 2, so it has
               // to be reported, unlike the file in a.
               t.write("c/kept.txt", "1\r\n3\r\n");
             }},
    Scenario{"ARacilyCleanFile",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               // Rewriting a file moves its change time, which cannot be set back. With that time
               // disregarded, the recorded size and modification time fit the new content.
               t.git({"config", "core.trustCtime", "false"});
               const fs::path file = t.repo / "b" / "kept.txt";
               const struct timespec before = modified_at(file);
               t.write("b/kept.txt", "3\n4\n");  // the same size
               set_time(file, before);
               // Written in the same instant as the file, the index cannot vouch for it.
               set_time(t.repo / ".git" / "index", before);
             }},
    Scenario{"EntriesMarkedUnchanged",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               // Both marks tell git not to look at the file on disk, so neither the changed
               // content nor the missing file may be reported.
               t.git({"update-index", "--assume-unchanged", "a/kept.txt"});
               t.git({"update-index", "--skip-worktree", "b/kept.txt"});
               t.write("a/kept.txt", "changed anyway\n");
               fs::remove(t.repo / "b" / "kept.txt");
             }},
    Scenario{"IgnoreRulesFromEverySource",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               t.write(".git/info/exclude", "*.tmp\n");
               t.write("a/scratch.tmp", "excluded\n");
               // The folder holds nothing but an excluded file, so the folder is not to be listed
               // either.
               t.write("only-ignored/x.tmp", "excluded\n");
               // The pattern also matches the .gitignore it stands in, so nothing is left in this
               // folder to list.
               t.write("own-rules/.gitignore", "*\n");
               t.write("own-rules/inside.txt", "ignored by its own folder\n");
               fs::create_directories(t.repo / "only-empty" / "inner");
               t.write("deep/er/still.txt", "untracked\n");
             }},
    Scenario{"ARepositoryInsideAFolder",
             [](InProcessStatus& t) {
               change_in_every_folder(t);
               // The name counts from the fixture's root, so this puts a second repository, with a
               // .git of its own, inside the folder c of the first.
               t.fixture.init_repository("repo/c/nested");
             }},
    Scenario{"ALinkInPlaceOfAFolder", [](InProcessStatus& t) {
               change_in_every_folder(t);
               // The content equals that of the tracked b/kept.txt. A scan that followed the link
               // would find that file unchanged, whereas for git a link is no folder and the files
               // below b are gone.
               t.write("elsewhere/kept.txt", "1\n2\n");
               fs::remove_all(t.repo / "b");
               fs::create_symlink("elsewhere", t.repo / "b");
             }}};

INSTANTIATE_TEST_SUITE_P(Folders, InProcessStatusOnThreads, ::testing::ValuesIn(folder_scenarios));
// Left out: every untracked file shown (git lists each, this status collapses them) and a file
// become a folder (git does not list the new folder while the index still holds the file).
INSTANTIATE_TEST_SUITE_P(Folders, InProcessStatusSameAsGit, ::testing::ValuesIn([] {
                           // A copy, because the full list is still needed for the comparison of
                           // thread counts.
                           auto chosen = folder_scenarios;
                           // Chosen by name: a scenario renamed in the list must be renamed here
                           // too, or it takes part in the comparison with git again.
                           std::erase_if(chosen, [](const Scenario& s) {
                             return s.name == "EveryUntrackedFileShown" || s.name == "AFileBecameAFolder";
                           });
                           return chosen;
                         }()));

}  // namespace
}  // namespace pelmor::git
