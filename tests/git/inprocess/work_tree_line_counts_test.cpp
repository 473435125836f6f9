/*
 * Compares the in-process line counts of changed work tree files with those of `git diff-files
 * --numstat`. A case prepares files that are committed together with keep.txt, then changes the
 * work tree or the configuration, and counted() and from_git() must agree on the paths it names.
 * The cases cover what decides a count: binary detection, attributes, line ending conversion,
 * links, missing files and modes. Two tests at the end call the counting directly, because they
 * expect paths to be handed back to git, which counted() reports as a failure.
 */
#include "git/inprocess/work_tree_line_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "git/inprocess/line_counts.h"
#include "git/inprocess/repository.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class WorkTreeLineCounts : public test::LibraryTest {
 public:
  // Our counts of `paths`, all counted in process.
  inprocess::LineCounts counted(const Strings& paths) {
    const auto index = inprocess::read_index_file(repo / ".git" / "index");
    EXPECT_TRUE(index) << (index ? "" : index.error());
    auto repository = inprocess::discover_repository(repo.string());
    EXPECT_TRUE(repository);
    // Checked only after both EXPECTs, so a run where both steps fail reports both.
    if (!index || !repository) return {};
    auto result = inprocess::count_work_tree_lines(**repository, *index, paths);
    // A path handed back to git would have no count here, so it is reported as the cause before
    // the maps are compared.
    EXPECT_EQ(result.left_to_git, Strings{});
    return result.counts;
  }

  // `git diff-files --numstat` of `paths`.
  inprocess::LineCounts from_git(const Strings& paths) {
    inprocess::LineCounts counts = inprocess::collect_numstat(repo, false);
    // git counts the whole repository. Files a case changes but does not name are dropped, so that
    // the two maps cover the same paths.
    std::erase_if(counts, [&](const auto& entry) { return std::ranges::find(paths, entry.first) == paths.end(); });
    // A path that both sides omit would otherwise pass unnoticed. The sizes can only match if
    // `paths` holds no duplicates.
    EXPECT_EQ(counts.size(), paths.size()) << "git counts no line of some path";
    return counts;
  }
};

// A committed state, its change in the work tree, and the paths that change counts.
struct Case {
  // `commit` runs before the commit and `change` after it, so configuration set in `change` does
  // not affect how the files were stored.
  std::string name;
  std::function<void(WorkTreeLineCounts&)> commit;
  std::function<void(WorkTreeLineCounts&)> change;
  Strings paths;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

// Keeps the parameter out of WorkTreeLineCounts, which the plain TEST_F tests use as it is.
class SameAsGit : public WorkTreeLineCounts, public ::testing::WithParamInterface<Case> {};

TEST_P(SameAsGit, CountsAsGitDiffFilesDoes) {
  const Case& c = GetParam();
  // Gives the commit some content even where a case prepares nothing, as the intent-to-add case
  // does. Other cases edit this file or link to it.
  write("keep.txt", "kept\n");
  c.commit(*this);
  commit_all("first");
  c.change(*this);
  EXPECT_EQ(counted(c.paths), from_git(c.paths));
}

const std::string crlf_lines = "one\r\ntwo\r\nthree\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SameAsGit,
    ::testing::Values(Case{"lines changed, added and removed",
                           [](auto& subject) { subject.write("a.txt", "1\n2\n3\n4\n5\n"); },
                           [](auto& subject) { subject.write("a.txt", "1\nchanged\n3\n5\nadded\nadded too\n"); },
                           {"a.txt"}},
                      Case{"a deleted file and a file replaced by a folder",
                           [](auto& subject) {
                             subject.write("gone.txt", "x\ny\n");
                             subject.write("was-file", "a\nb\nc\n");
                           },
                           [](auto& subject) {
                             // Both paths count as deleted, with 2 and 3 removed lines. A folder
                             // standing where the index has a file is no content of that file, and
                             // was-file/inside.txt is untracked and so not counted.
                             fs::remove(subject.repo / "gone.txt");
                             fs::remove(subject.repo / "was-file");
                             subject.write("was-file/inside.txt", "new\n");
                           },
                           {"gone.txt", "was-file"}},
                      Case{"the last line gains and loses its newline",
                           [](auto& subject) {
                             subject.write("gains.txt", "a\nb");
                             subject.write("loses.txt", "a\nb\n");
                           },
                           [](auto& subject) {
                             // A line with its newline differs from the same line without it, so
                             // each file counts one line added and one removed although the
                             // visible text is the same.
                             subject.write("gains.txt", "a\nb\n");
                             subject.write("loses.txt", "a\nb");
                           },
                           {"gains.txt", "loses.txt"}},
                      Case{"binary content on either side, and a NUL past git's probe",
                           [](auto& subject) {
                             // The length is passed because a string built from the bare literal
                             // would end at its first NUL.
                             subject.write("image.bin", std::string("\0\1\2\n", 4));
                             subject.write("becomes.bin", "text\n");
                             subject.write("late-nul.txt", std::string(9000, 'x') + "\n");
                           },
                           [](auto& subject) {
                             subject.write("image.bin", std::string("\0\3\n\n", 4));
                             subject.write("becomes.bin", std::string("text\n\0", 6));
                             // git looks for a NUL in the first 8000 bytes only. This one lies at
                             // offset 9001, so the file stays text and gains one line.
                             subject.write("late-nul.txt", std::string(9000, 'x') + "\n" + std::string("\0\n", 2));
                           },
                           {"image.bin", "becomes.bin", "late-nul.txt"}},
                      Case{"binary by attribute, by a diff driver, and a driver that leaves it to the content",
                           [](auto& subject) {
                             subject.write(".gitattributes",
                                           "*.dat binary\n*.nodiff -diff\n*.drv diff=bin\n*.txtdrv diff=plain\n");
                             // Only the driver "bin" is declared binary. "plain" has no setting,
                             // so the content of x.txtdrv decides and it counts as text, with 2
                             // lines added and 1 removed.
                             subject.git({"config", "diff.bin.binary", "true"});
                             subject.write("table.dat", "1\n2\n");
                             subject.write("x.nodiff", "1\n2\n");
                             subject.write("x.drv", "1\n2\n");
                             subject.write("x.txtdrv", "1\n2\n");
                           },
                           [](auto& subject) {
                             for (const char* name : {"table.dat", "x.nodiff", "x.drv", "x.txtdrv"})
                               subject.write(name, "1\n3\n4\n");
                           },
                           {"table.dat", "x.nodiff", "x.drv", "x.txtdrv"}},
                      Case{"an attribute only the index still holds",
                           [](auto& subject) {
                             subject.write(".gitattributes", "*.dat binary\n");
                             subject.write("table.dat", "1\n2\n");
                           },
                           [](auto& subject) {
                             // With the file gone from the work tree git takes the attributes from
                             // the index, so table.dat is still binary. The deleted .gitattributes
                             // itself counts one removed line.
                             fs::remove(subject.repo / ".gitattributes");
                             subject.write("table.dat", "1\n2\n3\n");
                           },
                           {".gitattributes", "table.dat"}},
                      Case{"a file above core.bigFileThreshold is binary",
                           [](auto& subject) {
                             // The file has 28 bytes when committed and 33 after the change, both
                             // above the limit of 20, so its text is not counted by lines.
                             subject.git({"config", "core.bigFileThreshold", "20"});
                             subject.write("large.txt", "a line of text\nanother line\n");
                           },
                           [](auto& subject) { subject.write("large.txt", "a line of text\nanother line\nmore\n"); },
                           {"large.txt"}},
                      Case{"CRLF in the work tree under core.autocrlf, and CRLF the index already holds",
                           [](auto& subject) {
                             subject.write("stored-crlf.txt", crlf_lines);
                             subject.git({"config", "core.autocrlf", "true"});
                             subject.write("lf.txt", "one\ntwo\nthree\n");
                           },
                           [](auto& subject) {
                             // The index holds LF, and the CRLF is converted before the
                             // comparison. Only the replaced line and "four" count: 2 added, 1
                             // removed. Without the conversion every line would differ.
                             subject.write("lf.txt", "one\r\n2\r\nthree\r\nfour\r\n");
                             subject.write("stored-crlf.txt", "one\r\n2\r\nthree\r\n");
                           },
                           {"lf.txt", "stored-crlf.txt"}},
                      Case{"eol and text attributes",
                           [](auto& subject) {
                             subject.write(".gitattributes", "*.crlf eol=crlf\n*.auto text=auto\n*.raw -text\n");
                             subject.write("a.crlf", "one\ntwo\n");
                             subject.write("a.auto", "one\ntwo\n");
                             subject.write("a.raw", "one\ntwo\n");
                           },
                           [](auto& subject) {
                             // eol=crlf implies text, so the endings are converted and only TWO
                             // differs: 1 added, 1 removed.
                             subject.write("a.crlf", "one\r\nTWO\r\n");
                             // text=auto converts as well, which leaves the new third line as the
                             // only difference.
                             subject.write("a.auto", "one\r\ntwo\r\nthree\r\n");
                             // -text turns conversion off, so the carriage return alone makes the
                             // first line differ.
                             subject.write("a.raw", "one\r\ntwo\n");
                           },
                           {"a.crlf", "a.auto", "a.raw"}},
                      Case{"the ident attribute",
                           [](auto& subject) {
                             subject.write(".gitattributes", "*.id ident\n");
                             subject.write("a.id", "$Id$\nbody\n");
                           },
                           [](auto& subject) {
                             // The expanded keyword is reduced to $Id$ before the comparison, so
                             // the first line is unchanged and only "more" is added.
                             subject.write("a.id", "$Id: 0123456789abcdef0123456789abcdef01234567 $\nbody\nmore\n");
                           },
                           {"a.id"}},
                      Case{"an intent-to-add file, also one gone again",
                           [](auto&) {},
                           [](auto& subject) {
                             subject.write("planned.txt", "one\ntwo\n");
                             subject.write("dropped.txt", "one\n");
                             // Done after the commit, since the entries must stay without content
                             // in the index. planned.txt then counts its two lines as added.
                             subject.git({"add", "--intent-to-add", "planned.txt", "dropped.txt"});
                             // Leaves an index entry with neither stored content nor a file to
                             // read, which git still lists.
                             fs::remove(subject.repo / "dropped.txt");
                           },
                           {"planned.txt", "dropped.txt"}},
                      Case{"a staged rename edited again in the work tree",
                           [](auto& subject) { subject.write("old.txt", "1\n2\n3\n4\n5\n6\n7\n8\n"); },
                           [](auto& subject) {
                             // The rename is staged, so new.txt is compared with the index's entry
                             // of that name and not with HEAD. Of its nine lines only the last
                             // counts as added.
                             subject.git({"mv", "old.txt", "new.txt"});
                             subject.write("new.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
                           },
                           {"new.txt"}},
                      Case{"links: a new target, and a file that became a link",
                           [](auto& subject) {
                             // A link's content is its target path, so no target has to exist.
                             // Changing it replaces one line that has no newline.
                             fs::create_symlink("target-one", subject.repo / "link");
                             subject.write("was-file.txt", "x\n");
                           },
                           [](auto& subject) {
                             fs::remove(subject.repo / "link");
                             fs::create_symlink("target-two", subject.repo / "link");
                             fs::remove(subject.repo / "was-file.txt");
                             // The index still has a regular file here. Its line is compared with
                             // the link's target text, not with the content of keep.txt.
                             fs::create_symlink("keep.txt", subject.repo / "was-file.txt");
                           },
                           {"link", "was-file.txt"}},
                      Case{"a file reached through a link in place of its folder",
                           [](auto& subject) { subject.write("folder/kept.txt", "1\n2\n"); },
                           [](auto& subject) {
                             subject.write("elsewhere/kept.txt", "1\n2\n");
                             fs::remove_all(subject.repo / "folder");
                             // The path still opens and yields the same two lines, but git does
                             // not follow a link in place of a tracked folder. The file counts as
                             // deleted, with 2 lines removed.
                             fs::create_symlink("elsewhere", subject.repo / "folder");
                           },
                           {"folder/kept.txt"}},
                      Case{"only the executable bit, and an emptied file",
                           [](auto& subject) {
                             subject.write("run.sh", "echo\n");
                             subject.write("emptied.txt", "1\n2\n");
                           },
                           [](auto& subject) {
                             // The content is the same, so the count is zero on both sides, yet
                             // the path must appear in the result because its mode changed.
                             fs::permissions(subject.repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
                             subject.write("emptied.txt", "");
                           },
                           {"run.sh", "emptied.txt"}},
                      Case{"no attribute file: CRLF kept under core.eol, converted under core.autocrlf=input",
                           [](auto& subject) {
                             subject.git({"config", "core.eol", "crlf"});
                             subject.write("kept.txt", "one\ntwo\n");
                           },
                           [](auto& subject) {
                             subject.write("kept.txt", "one\r\ntwo\r\nthree\n");
                             subject.git({"config", "core.autocrlf", "input"});
                             // Under `input` the carriage returns are dropped before the
                             // comparison, so "kept" is unchanged and only "more" is added.
                             subject.write("keep.txt", "kept\r\nmore\r\n");
                           },
                           {"kept.txt", "keep.txt"}},
                      Case{"attributes of a subfolder only, one not yet added, and one of info/attributes",
                           [](auto& subject) {
                             subject.write("sub/.gitattributes", "*.dat binary\n");
                             for (const char* name : {"sub/a.dat", "other/b.dat", "top.dat", "info.raw"})
                               subject.write(name, "1\n2\n");
                           },
                           [](auto& subject) {
                             // Written after the commit and not added, so the rule for other/b.dat
                             // exists in the work tree only.
                             subject.write("other/.gitattributes", "*.dat -diff\n");
                             fs::create_directories(subject.repo / ".git" / "info");
                             // The temporary stream is closed at the end of this statement, so the
                             // rule is on disk before anything is counted. top.dat matches no rule
                             // and is the one file here counted as text.
                             std::ofstream(subject.repo / ".git" / "info" / "attributes") << "*.raw binary\n";
                             for (const char* name : {"sub/a.dat", "other/b.dat", "top.dat", "info.raw"})
                               subject.write(name, "1\n3\n4\n");
                           },
                           {"sub/a.dat", "other/b.dat", "top.dat", "info.raw"}},
                      Case{"names with spaces, quotes and non-ASCII bytes",
                           [](auto& subject) { subject.write("dir with space/\"q\" \xc3\xa9.txt", "a\n"); },
                           [](auto& subject) { subject.write("dir with space/\"q\" \xc3\xa9.txt", "b\n"); },
                           {"dir with space/\"q\" \xc3\xa9.txt"}}));

// A file with a filter driver is git's to count, with the driver the user configured; one that
// only the repository's configuration defines is no driver to git's reads and never runs.
TEST_F(WorkTreeLineCounts, AFileWithAFilterDriverIsLeftToGitWhereTheRepositorysDriverDoesNotRun) {
  write(".gitattributes", "*.up filter=upper\n");
  write("a.up", "one\ntwo\n");
  commit_all("first");
  write("a.up", "one\nTWO\nthree\n");
  // Taken before the driver is configured, when the attribute names a filter that does not exist
  // and the raw content counts: 2 lines added, 1 removed.
  const auto expected = from_git({"a.up"});
  const fs::path marker = fixture.root() / "filter-ran";
  // A run would leave the marker file and also change the result: with the text in capitals git
  // would count 3 lines added and 2 removed.
  git({"config", "filter.upper.clean", "touch '" + marker.string() + "'; tr a-z A-Z"});
  const auto index = inprocess::read_index_file(repo / ".git" / "index");
  ASSERT_TRUE(index);
  auto repository = inprocess::discover_repository(repo.string());
  ASSERT_TRUE(repository);
  const auto result = inprocess::count_work_tree_lines(**repository, *index, {"a.up"});
  EXPECT_EQ(result.left_to_git, Strings{"a.up"});
  // Equal counts show that git's read ignored the driver, and the missing marker shows that the
  // command was not started.
  EXPECT_EQ(from_git({"a.up"}), expected);
  EXPECT_FALSE(fs::exists(marker));
}

// What only git counts is handed back, and a path the index lacks is left out.
TEST_F(WorkTreeLineCounts, UnmergedPathsAreLeftToGit) {
  make_diverged_branches();
  auto output = fixture.run_git(repo, {"merge", "topic"});
  // The rest depends on the conflict: had the merge succeeded, a.txt would have an ordinary entry
  // and be counted in process.
  ASSERT_FALSE(output.succeeded());
  const auto index = inprocess::read_index_file(repo / ".git" / "index");
  ASSERT_TRUE(index);
  auto repository = inprocess::discover_repository(repo.string());
  ASSERT_TRUE(repository);
  const auto result = inprocess::count_work_tree_lines(**repository, *index, {"a.txt", "not-in-index.txt"});
  EXPECT_EQ(result.left_to_git, Strings{"a.txt"});
  // Together with the check above this shows that the unknown path appears in neither result.
  EXPECT_TRUE(result.counts.empty());
}

}  // namespace
}  // namespace pelmor::git
