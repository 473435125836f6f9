/*
 * Checks get_diff against real repositories and parse_diff_hunks against hand-written patches.
 * Most repository tests commit a state, change the work tree or the index, ask for one path's diff
 * through the fixture's diff helper, and compare the hunks in the compact text form that lines_of
 * gives them. The rest cover what is shown without lines: binary files, special files, changes too
 * large to show, and paths that are refused. The parser tests at the end fix how line numbers
 * follow from hunk headers, without running git.
 */
#include "git/cli/diff.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "special_files.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The explicit length keeps the NUL bytes: built from the literal alone, the string would end
// before the first of them.
const std::string png_header = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);

// "+3 text", "-2 text", " 2/3 text": the kind, the line numbers and the content of each line.
Strings lines_of(const DiffHunk& hunk) {
  Strings lines;
  for (const auto& line : hunk.lines) {
    auto number = [](const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : "?"; };
    switch (line.kind) {
      case DiffLineKind::add:
        // A "!" marks an added line that also carries an old number, so a field that should be
        // empty makes the comparison fail instead of going unnoticed. Removed lines are marked the
        // same way for a new number.
        lines.push_back("+" + number(line.new_line_no) + (line.old_line_no ? "!" : "") + " " + line.content);
        break;
      case DiffLineKind::remove:
        lines.push_back("-" + number(line.old_line_no) + (line.new_line_no ? "!" : "") + " " + line.content);
        break;
      case DiffLineKind::context:
        lines.push_back(" " + number(line.old_line_no) + "/" + number(line.new_line_no) + " " + line.content);
        break;
    }
  }
  return lines;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

class Diff : public test::WorkingCopyTest {
 public:
  // A failed request is recorded as a test failure and answered with an empty FileDiff, so the
  // caller can go on without touching a missing value. Tests that expect an error call get_diff
  // themselves.
  FileDiff diff(const std::string& path, bool staged = false) {
    auto result = get_diff({.repo_path = repo.string(), .file_path = path, .staged = staged});
    EXPECT_TRUE(result) << (result ? "" : display_text(result.error()));
    return result ? *result : FileDiff{};
  }
};

TEST_F(Diff, HunksNumberTheirLinesFromTheirHeaders) {
  write("a.txt", numbered_lines(20));
  fixture.commit_all(repo, "first");
  std::string changed = numbered_lines(20);
  // The 7 and the 8 below are the lengths of the searched lines with their newlines, so a whole
  // line is swapped or removed and no blank line stays behind.
  changed.replace(changed.find("line 2\n"), 7, "two\n");
  changed.replace(changed.find("line 18\n"), 8, "");
  changed += "line 21\n";
  write(" a.txt", "");  // a neighbour the diff must not include
  write("a.txt", changed);

  const FileDiff result = diff("a.txt");
  EXPECT_EQ(result.file_path, "a.txt");
  EXPECT_FALSE(result.is_binary);
  EXPECT_EQ(result.line_ending, LineEndingStyle::lf);
  EXPECT_EQ(result.detected_file_type, "Text");
  ASSERT_EQ(result.hunks.size(), 2u);
  EXPECT_EQ(result.hunks[0].header, "@@ -1,5 +1,5 @@");
  EXPECT_EQ(lines_of(result.hunks[0]),
            (Strings{" 1/1 line 1", "-2 line 2", "+2 two", " 3/3 line 3", " 4/4 line 4", " 5/5 line 5"}));
  EXPECT_EQ(lines_of(result.hunks[1]), (Strings{" 15/15 line 15", " 16/16 line 16", " 17/17 line 17", "-18 line 18",
                                                " 19/18 line 19", " 20/19 line 20", "+20 line 21"}));
}

TEST_F(Diff, ThePathIsTakenAsGiven) {
  make_twin_files();
  const FileDiff result = diff(" lead.txt");
  EXPECT_EQ(result.file_path, " lead.txt");
  ASSERT_EQ(result.hunks.size(), 1u);
  EXPECT_EQ(lines_of(result.hunks[0]), (Strings{" 1/1 spaced", "+2 edited", "+3 again"}));
  // Spaces count as part of a name, yet a path of nothing but spaces is still refused as empty.
  const auto blank = get_diff({.repo_path = repo.string(), .file_path = " "});
  ASSERT_FALSE(blank);
  EXPECT_EQ(display_text(blank.error()), "Invalid input: File path is required");
}

TEST_F(Diff, CrlfFilesShowTheirLinesWithoutCarriageReturns) {
  write("dos.txt", "one\r\ntwo\r\n");
  fixture.commit_all(repo, "first");
  write("dos.txt", "one\r\nTWO\r\n");
  const FileDiff unstaged = diff("dos.txt");
  EXPECT_EQ(unstaged.line_ending, LineEndingStyle::crlf);
  ASSERT_EQ(unstaged.hunks.size(), 1u);
  EXPECT_EQ(lines_of(unstaged.hunks[0]), (Strings{" 1/1 one", "-2 two", "+2 TWO"}));

  git({"add", "dos.txt"});
  // The index now holds CRLF and the work tree LF, so the two requests below show which copy each
  // one takes its line ending from: the staged diff the index, the unstaged one the work tree.
  write("dos.txt", "unix\n");
  EXPECT_EQ(diff("dos.txt", true).line_ending, LineEndingStyle::crlf);
  EXPECT_EQ(diff("dos.txt").line_ending, LineEndingStyle::lf);
  write("mixed.txt", "a\r\nb\n");
  EXPECT_EQ(diff("mixed.txt").line_ending, LineEndingStyle::mixed);
}

TEST_F(Diff, AChangedImageIsBinaryWithItsType) {
  write("logo.png", png_header + "first");
  fixture.commit_all(repo, "first");
  write("logo.png", png_header + "second");
  const FileDiff result = diff("logo.png");
  EXPECT_TRUE(result.is_binary);
  EXPECT_TRUE(result.hunks.empty());
  EXPECT_EQ(result.detected_file_type, "Png");
  // Line endings mean nothing in binary content, so none is reported even though the header
  // contains both CRLF and a lone LF.
  EXPECT_EQ(result.line_ending, LineEndingStyle::unknown);
}

TEST_F(Diff, NewFilesShowEveryLineAsAdded) {
  write("base.txt", "x\n");
  fixture.commit_all(repo, "first");
  write("notes/new file.md", "# one\ntwo\n");
  // Git's plain diff says nothing about an untracked path, yet the reply must list its lines as
  // additions, in the same form as the staged diff further down.
  const FileDiff untracked = diff("notes/new file.md");
  EXPECT_EQ(untracked.detected_file_type, "Markdown");
  ASSERT_EQ(untracked.hunks.size(), 1u);
  EXPECT_EQ(lines_of(untracked.hunks[0]), (Strings{"+1 # one", "+2 two"}));

  git({"add", "notes/new file.md"});
  const FileDiff staged = diff("notes/new file.md", true);
  ASSERT_EQ(staged.hunks.size(), 1u);
  EXPECT_EQ(lines_of(staged.hunks[0]), (Strings{"+1 # one", "+2 two"}));

  // An empty diff of a tracked file means no change; it must not be mistaken for an untracked file
  // and shown as wholly added.
  const FileDiff unchanged = diff("base.txt");
  EXPECT_TRUE(unchanged.hunks.empty());
  EXPECT_FALSE(unchanged.is_binary);
}

// git's status lists a staged rename under its new path; its diff is what the rename changed.
TEST_F(Diff, AStagedRenameShowsWhatItChangedNotTheWholeFile) {
  write("old name.txt", numbered_lines(20));
  write("other.txt", "as it was\n");
  fixture.commit_all(repo, "first");
  std::filesystem::create_directories(repo / "docs");
  git({"mv", "old name.txt", "docs/new name.txt"});
  std::string changed = numbered_lines(20);
  // One changed line in twenty leaves the two files similar enough for git to pair them as a
  // rename.
  changed.replace(changed.find("line 2\n"), 7, "two\n");
  write("docs/new name.txt", changed);
  git({"add", "docs/new name.txt"});
  git({"mv", "other.txt", "moved.txt"});

  const FileDiff renamed = diff("docs/new name.txt", true);
  ASSERT_EQ(renamed.hunks.size(), 1u);
  EXPECT_EQ(renamed.hunks[0].header, "@@ -1,5 +1,5 @@");
  EXPECT_EQ(lines_of(renamed.hunks[0]),
            (Strings{" 1/1 line 1", "-2 line 2", "+2 two", " 3/3 line 3", " 4/4 line 4", " 5/5 line 5"}));
  // A rename that changes no content has nothing to show, rather than every line as added.
  EXPECT_TRUE(diff("moved.txt", true).hunks.empty());
  // The work tree file equals its staged copy, so the unstaged side is empty although the path is
  // new since the last commit.
  EXPECT_TRUE(diff("docs/new name.txt").hunks.empty());
}

TEST_F(Diff, AFileTurnedIntoALinkShowsOnlyItsTwoPatchesLines) {
  write("target.txt", "x\n");
  write("kind.txt", "one\ntwo\n");
  fixture.commit_all(repo, "first");
  fs::remove(repo / "kind.txt");
  fs::create_symlink("target.txt", repo / "kind.txt");
  const FileDiff changed = diff("kind.txt");
  // Git writes a change of type as two patches, a deletion and then a creation. A link's content
  // is its target path, so the added line is the name target.txt and not the "x" inside that file.
  ASSERT_EQ(changed.hunks.size(), 2u);
  EXPECT_EQ(lines_of(changed.hunks[0]), (Strings{"-1 one", "-2 two"}));
  EXPECT_EQ(lines_of(changed.hunks[1]), (Strings{"+1 target.txt"}));
}

TEST_F(Diff, PathsAreLiteralAndUserDiffSettingsChangeNothing) {
  // As a pattern this name would also match other.txt, which is changed below as well, so a path
  // taken as a pattern would bring in a second hunk.
  write("*.txt", "star\n");
  write("other.txt", "other\n");
  fixture.commit_all(repo, "first");
  write("*.txt", "star changed\n");
  write("other.txt", "other changed\n");
  const fs::path external = test::write_script(fixture.root() / "bin", "external-diff", "echo external; exit 0");
  // Colour codes would stand in front of the +, - and space that the parser reads, and an external
  // diff program would replace the patch with its own output. Both settings are in the
  // repository's config, where git would normally obey them.
  git({"config", "color.ui", "always"});
  git({"config", "diff.external", external.string()});

  const FileDiff result = diff("*.txt");
  ASSERT_EQ(result.hunks.size(), 1u);
  EXPECT_EQ(lines_of(result.hunks[0]), (Strings{"-1 star", "+1 star changed"}));
}

// Neither a FIFO nor a link to /dev/zero is read the ordinary way: each diff answers at once. Git
// itself refuses the tracked file that became a FIFO.
TEST_F(Diff, SpecialFilesAnswerWithoutBeingRead) {
  write("piped.txt", "was a file\n");
  fixture.commit_all(repo, "first");
  test::SpecialFiles special;
  fs::remove(repo / "piped.txt");
  special.fifo(repo / "piped.txt");
  special.fifo(repo / "pipe");
  special.socket(repo / "sock");
  special.link_to_zero(repo / "zero");
  // Called directly, since the diff helper would report this expected error as a test failure.
  auto piped = get_diff({.repo_path = repo.string(), .file_path = "piped.txt"});
  ASSERT_FALSE(piped);
  EXPECT_NE(display_text(piped.error()).find("piped.txt: unsupported file type"), std::string::npos);
  for (const char* path : {"pipe", "sock"}) {
    const FileDiff result = diff(path);
    EXPECT_TRUE(result.hunks.empty()) << path;
    // The reply is empty without claiming a size: these entries are not shown as too large, they
    // simply have no lines.
    EXPECT_FALSE(result.too_large_bytes) << path;
  }
  const FileDiff link = diff("zero");
  ASSERT_EQ(link.hunks.size(), 1u);
  // The link is described by its target path. Opening it would read from a device that has no end.
  EXPECT_EQ(lines_of(link.hunks[0]), Strings{"+1 /dev/zero"});
}

// The highest resident size this process has had, in bytes.
std::size_t peak_memory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes. The value covers this process and not the git processes it
  // starts, and it can only rise, so a difference of two readings is the growth of the peak
  // between them.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// 50 MB with every line changed: the reply holds no line, only the file's size, and the file is
// not read into this process.
TEST_F(Diff, AHugeChangeIsTooLargeToShowWithTheFilesSize) {
  // Each line is 16 bytes, made of a 4-byte prefix, 11 times x and a newline, which gives
  // 3,276,800 lines. The size assertion below depends on this.
  constexpr std::size_t lines = 50 * 1024 * 1024 / 16;
  const auto write_lines = [&](const char* prefix) {
    std::ofstream file(repo / "dump.sql", std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < lines; ++i)
      file << prefix << std::string(15 - std::char_traits<char>::length(prefix), 'x') << '\n';
  };
  write_lines("old ");
  fixture.commit_all(repo, "first");
  write_lines("new ");
  const std::uint64_t size = fs::file_size(repo / "dump.sql");
  ASSERT_EQ(size, 50u * 1024 * 1024);

  // Read after the file is written and committed, so that the work of setting up does not count as
  // growth.
  const std::size_t before = peak_memory();
  const FileDiff unstaged = diff("dump.sql");
  EXPECT_EQ(unstaged.too_large_bytes, size);
  EXPECT_TRUE(unstaged.hunks.empty());
  git({"add", "dump.sql"});
  const FileDiff staged = diff("dump.sql", true);
  EXPECT_EQ(staged.too_large_bytes, size);
  EXPECT_TRUE(staged.hunks.empty());
  // 20 MB leaves room for ordinary buffers but is well under the 50 MB that holding the file would
  // take.
  EXPECT_LT(peak_memory() - before, std::size_t{20} * 1024 * 1024);
}

// Small in bytes but too many lines: an untracked file, a new file in the index, a modified one.
TEST_F(Diff, TooManyLinesAreTooLargeToShowToo) {
  write("kept.txt", numbered_lines(10));
  fixture.commit_all(repo, "first");
  std::string many;
  // 50,001 lines of two bytes are only 100,002 bytes, so it is the number of lines that makes
  // these diffs too large. The reply still gives the size in bytes.
  for (int i = 0; i < 50'001; ++i) many += "y\n";
  write("untracked.txt", many);
  write("added.txt", many);
  git({"add", "added.txt"});
  write("kept.txt", many);
  const struct {
    const char* path;
    bool staged;
  } cases[] = {{"untracked.txt", false}, {"added.txt", true}, {"kept.txt", false}};
  for (const auto& c : cases) {
    const FileDiff result = diff(c.path, c.staged);
    EXPECT_EQ(result.too_large_bytes, many.size()) << c.path;
    EXPECT_TRUE(result.hunks.empty()) << c.path;
  }
  write("kept.txt", numbered_lines(20'000));
  const FileDiff shown = diff("kept.txt");
  EXPECT_FALSE(shown.too_large_bytes);
  ASSERT_EQ(shown.hunks.size(), 1u);
  EXPECT_EQ(shown.hunks[0].lines.size(), 3u + 19'990u) << "three lines of context, the rest added";
}

TEST_F(Diff, PathsOutsideTheWorkTreeAreRefused) {
  fixture.write_file(fixture.root(), "secret.txt", "secret\n");
  // One path climbs out directly, one is absolute and one climbs out after entering a folder. The
  // file they name exists, so the refusal is about the place and not about a missing file.
  for (const std::string& path :
       Strings{"../secret.txt", (fixture.root() / "secret.txt").string(), "a/../../secret.txt"}) {
    auto result = get_diff({.repo_path = repo.string(), .file_path = path});
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(display_text(result.error()), "Invalid input: File path must stay inside the repository: " + path);
  }
}

// A conflicted file's diff is git's combined diff: one prefix column a side. A line that one side
// lacks is added, whatever the other column holds; the old numbers follow the first side (ours).
TEST_F(Diff, AConflictedFileReadsAsACombinedDiff) {
  write("a.txt", "alpha\nbase\nomega\n");
  fixture.commit_all(repo, "base");
  git({"checkout", "--quiet", "-b", "topic"});
  write("a.txt", "alpha\ntopic\nbeta\nomega\n");
  fixture.commit_all(repo, "topic change");
  git({"checkout", "--quiet", "main"});
  write("a.txt", "alpha\nmain\nomega\n");
  fixture.commit_all(repo, "main change");
  expect_conflict({"merge", "topic"});

  const FileDiff result = diff("a.txt");
  ASSERT_EQ(result.hunks.size(), 1u);
  // The ranges are ours with 3 lines, theirs with 4, and the work tree file with 8, conflict
  // markers included. Only the start is compared because git may add text after the closing marks.
  EXPECT_TRUE(result.hunks[0].header.starts_with("@@@ -1,3 -1,4 +1,8 @@@")) << result.hunks[0].header;
  // The last line is the third of ours and the eighth of the file with its markers, hence 3/8.
  EXPECT_EQ(lines_of(result.hunks[0]), (Strings{" 1/1 alpha", "+2 <<<<<<< HEAD", "+3 main", "+4 =======", "+5 topic",
                                                "+6 beta", "+7 >>>>>>> topic", " 3/8 omega"}));
  // A conflicted path has no single staged version to compare, so its staged diff has no hunks.
  EXPECT_TRUE(diff("a.txt", true).hunks.empty());
}

TEST(ParseDiffHunks, HeadersSetTheFirstNumbers) {
  const std::string text =
      "diff --git a/x b/x\n--- a/x\n+++ b/x\n"
      "@@ -5 +5 @@ context\n-old\n+new\n\\ No newline at end of file\n"
      "@@ -0,0 +1,3 @@\n+a\n+b\n\n"
      "@@\n x\n"
      "@@ -x,1 +7,2 @@\n y\r\n";
  const auto hunks = parse_diff_hunks(text);
  ASSERT_EQ(hunks.size(), 4u);
  EXPECT_EQ(hunks[0].header, "@@ -5 +5 @@ context");
  // The header gives no counts, only the first numbers. The note about the missing newline begins
  // with a backslash and is not a line of the file.
  EXPECT_EQ(lines_of(hunks[0]), (Strings{"-5 old", "+5 new"}));
  // An entirely empty line inside a hunk is taken as empty context. The old side starts at 0 and
  // has not advanced, and the two added lines took new numbers 1 and 2, so it reads 0/3.
  EXPECT_EQ(lines_of(hunks[1]), (Strings{"+1 a", "+2 b", " 0/3 "}));
  // A header without ranges starts both sides at 1.
  EXPECT_EQ(lines_of(hunks[2]), (Strings{" 1/1 x"}));
  // An old start that is no number falls back to 1 while the new start of 7 is kept, and the
  // carriage return is dropped from the content.
  EXPECT_EQ(lines_of(hunks[3]), (Strings{" 1/7 y"}));

  // Combined: a line only the second side had is removed without an old number of the first side.
  const auto combined = parse_diff_hunks(
      "diff --cc x\n--- a/x\n+++ b/x\n@@@ -4,2 -4,3 +4,2 @@@ tail\n  same\n- ours only\n -theirs only\n++both new\n");
  ASSERT_EQ(combined.size(), 1u);
  // After "same" at 4/4, "- ours only" takes old number 5. " -theirs only" has its minus in the
  // second column, so the first side never had that line and its number stays unknown. "++both
  // new" then takes new number 5.
  EXPECT_EQ(lines_of(combined[0]), (Strings{" 4/4 same", "-5 ours only", "-? theirs only", "+5 both new"}));

  // A type change: the second patch's header is no line of the first patch's hunk.
  const auto two_patches = parse_diff_hunks(
      "diff --git a/x b/x\ndeleted file mode 100644\n--- a/x\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-one\n-two\n"
      "diff --git a/x b/x\nnew file mode 120000\n--- /dev/null\n+++ b/x\n@@ -0,0 +1 @@\n+target\n"
      "\\ No newline at end of file\n");
  ASSERT_EQ(two_patches.size(), 2u);
  // Read by their first character, "--- /dev/null" and "+++ b/x" would pass for a removed and an
  // added line of this hunk, so the hunk has to end where the next patch begins.
  EXPECT_EQ(lines_of(two_patches[0]), (Strings{"-1 one", "-2 two"}));
  EXPECT_EQ(lines_of(two_patches[1]), (Strings{"+1 target"}));
}

}  // namespace
}  // namespace pelmor::git
