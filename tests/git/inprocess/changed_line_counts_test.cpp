#include "git/inprocess/changed_line_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "git/inprocess/line_counts.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class ChangedLineCounts : public test::LibraryTest {
 public:
  // The counts of `paths` on an index of those entries, next to those of the full index.
  void expect_same_as_full_index(const std::vector<std::string>& paths) {
    const auto index = inprocess::read_index_file(repo / ".git" / "index");
    ASSERT_TRUE(index) << index.error();
    const auto counts = inprocess::count_changed_lines(repo, *index, paths);
    ASSERT_TRUE(counts);
    inprocess::LineCounts expected = inprocess::collect_numstat(repo, false);
    std::erase_if(expected, [&](const auto& entry) { return std::ranges::find(paths, entry.first) == paths.end(); });
    ASSERT_FALSE(expected.empty());
    inprocess::LineCounts got = *counts;
    std::erase_if(got, [&](const auto& entry) { return std::ranges::find(paths, entry.first) == paths.end(); });
    EXPECT_EQ(got, expected);
  }
};

TEST_F(ChangedLineCounts, AreThoseOfTheFullIndex) {
  write("a.txt", "1\n2\n3\n");
  write("gone.txt", "x\ny\n");
  write("image.bin", std::string("\0\1\2", 3));
  write("dir/b.txt", "b\n");
  write("same.txt", "same\n");
  commit_all("first");
  write("a.txt", "1\nchanged\n3\nadded\n");
  fs::remove(repo / "gone.txt");
  write("image.bin", std::string("\0\3", 2));
  write("dir/b.txt", "b\nmore\n");
  write("planned.txt", "one\ntwo\n");
  git({"add", "--intent-to-add", "planned.txt"});
  expect_same_as_full_index({"a.txt", "gone.txt", "image.bin", "dir/b.txt", "planned.txt", "same.txt"});
}

// A file whose recorded stat information still matches but whose time is not older than the
// index: git must read its content, as it does with the full index.
TEST_F(ChangedLineCounts, ARacilyCleanFileIsStillRead) {
  write("a.txt", "one\n");
  write("b.txt", "two\n");
  commit_all("first");
  git({"config", "core.checkStat", "minimal"});
  git({"config", "core.trustctime", "false"});
  const auto past = fs::last_write_time(repo / "a.txt") - std::chrono::hours(1);
  fs::last_write_time(repo / "a.txt", past);
  git({"update-index", "--refresh"});
  write("a.txt", "ONE\n");
  fs::last_write_time(repo / "a.txt", past);
  fs::last_write_time(repo / ".git" / "index", past);
  write("b.txt", "two\nmore\n");
  expect_same_as_full_index({"a.txt", "b.txt"});
}

// .gitattributes gone from the work tree still speaks from the index.
TEST_F(ChangedLineCounts, AttributesKeptOnlyInTheIndexStillApply) {
  write(".gitattributes", "*.dat binary\n");
  write("table.dat", "1\n2\n");
  write("note.txt", "1\n");
  commit_all("first");
  fs::remove(repo / ".gitattributes");
  write("table.dat", "1\n2\n3\n");
  write("note.txt", "1\n2\n");
  expect_same_as_full_index({"table.dat", "note.txt"});
}

TEST_F(ChangedLineCounts, UnmergedPathsAreCountedFromAllTheirStages) {
  make_diverged_branches();
  write("b.txt", "b\n");
  commit_all("b on main");
  write("b.txt", "b\nchanged\n");
  auto output = fixture.run_git(repo, {"merge", "topic"});
  ASSERT_FALSE(output.succeeded());
  expect_same_as_full_index({"a.txt", "b.txt"});
}

}  // namespace
}  // namespace pelmor::git
