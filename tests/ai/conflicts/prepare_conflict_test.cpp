/*
 * Runs conflict preparation against real Git repositories stopped in a merge. The fixture builds a
 * base commit and two branches that disagree, then each test asks for one file and checks either
 * the bytes, regions, index records and operation label that come back, or the error that refuses
 * it. The refusals cover both sources preparation relies on: the unmerged entries in the index and
 * the contents of the working file.
 */
#include "ai/conflicts/prepare_conflict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "git_fixture.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A repository stopped in a merge whose branches both changed every one of `files`.
class PrepareConflictTest : public ::testing::Test {
 protected:
  void make_conflict(const std::vector<std::string>& files) {
    repo = fixture.init_repository();
    for (const auto& file : files) fixture.write_file(repo, file, "base\n");
    // This file holds marker text but is the same on both branches, so the merge leaves it without
    // unmerged entries.
    fixture.write_file(repo, "committed.txt", "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n");
    fixture.commit_all(repo, "base");
    fixture.git(repo, {"checkout", "-q", "-b", "other"});
    for (const auto& file : files) fixture.write_file(repo, file, "other\n");
    fixture.commit_all(repo, "other");
    fixture.git(repo, {"checkout", "-q", "main"});
    for (const auto& file : files) fixture.write_file(repo, file, "main\n");
    fixture.commit_all(repo, "main");
    // The merge has to fail: a clean one would leave no conflict for the tests to read.
    EXPECT_FALSE(fixture.run_git(repo, {"merge", "other"}).succeeded());
  }
  std::expected<PreparedConflict, AiError> prepare(std::string_view file, std::uint64_t limit = 1 << 20) {
    return prepare_conflict(context, repo, file, limit);
  }
  void expect_error(std::string_view file, AiErrorCode code, std::uint64_t limit = 1 << 20) {
    const auto prepared = prepare(file, limit);
    ASSERT_FALSE(prepared) << file;
    EXPECT_EQ(prepared.error(), ai_error(code)) << file << ": a code and nothing else";
  }

  test::GitFixture fixture;
  fs::path repo;
  OperationContext context;
};

TEST_F(PrepareConflictTest, ReadsAConflictedFileWithItsIndexEntriesAndOperation) {
  make_conflict({"f.txt"});
  const fs::path link = fixture.root() / "link";
  fs::create_directory_symlink(repo, link);
  // The repository is named through a symbolic link and a trailing dot, and the result must still
  // carry the canonical path.
  const auto prepared = prepare_conflict(context, link / ".", "f.txt", 1 << 20);
  ASSERT_TRUE(prepared) << prepared.error().code.text();
  EXPECT_EQ(prepared->repo_path, fs::canonical(repo));
  EXPECT_EQ(prepared->operation, "merge");
  EXPECT_EQ(prepared->conflicted_bytes, "<<<<<<< HEAD\nmain\n=======\nother\n>>>>>>> other\n");
  ASSERT_EQ(prepared->regions.size(), 1u);
  EXPECT_EQ(prepared->regions[0].ours, "main\n");
  EXPECT_EQ(prepared->regions[0].theirs, "other\n");
  EXPECT_EQ(prepared->unmerged_index, fixture.git(repo, {"ls-files", "-u", "-z", "--", "f.txt"}));
  // With -z each index record ends in a NUL, so three NULs mean three records: base, ours and
  // theirs.
  EXPECT_EQ(std::ranges::count(prepared->unmerged_index, '\0'), 3) << "stages 1 to 3";
}

TEST_F(PrepareConflictTest, TheLabelIsUnmergedIndexWhenNoOperationIsInProgress) {
  make_conflict({"f.txt"});
  // Without MERGE_HEAD Git no longer reports a merge, but the unmerged entries stay in the index,
  // so the file can still be prepared.
  fs::remove(repo / ".git" / "MERGE_HEAD");
  const auto prepared = prepare("f.txt");
  ASSERT_TRUE(prepared) << prepared.error().code.text();
  EXPECT_EQ(prepared->operation, "unmerged index");
}

TEST_F(PrepareConflictTest, RefusesWhatIsNotAnUnmergedUtf8ConflictInsideTheLimit) {
  make_conflict({"g.txt", "h.txt", "i.txt", ".env"});
  expect_error("committed.txt", error_code::no_unmerged_index);
  // The s suffix keeps the text after the NUL; a plain literal would be cut short there.
  fixture.write_file(repo, "g.txt", "<<<<<<< HEAD\nm\0in\n=======\nother\n>>>>>>> other\n"s);
  expect_error("g.txt", error_code::unsupported_file);
  // The byte E9 opens a three-byte sequence in UTF-8, and the line break after it can't continue
  // one, so the text is invalid.
  fixture.write_file(repo, "h.txt", "<<<<<<< HEAD\ncaf\xe9\n=======\nother\n>>>>>>> other\n");
  expect_error("h.txt", error_code::unsupported_file);
  // The index still lists this file as unmerged; only the markers are gone, which has its own
  // error.
  fixture.write_file(repo, "i.txt", "resolved by hand\n");
  expect_error("i.txt", error_code::no_conflict_markers);
  // This file is in a real conflict like the others, so its name alone is the reason for the
  // refusal.
  expect_error(".env", error_code::sensitive_path);
  EXPECT_EQ(prepare_conflict(context, fixture.root() / "missing", "g.txt", 1024).error(),
            ai_error(error_code::invalid_repository));
}

TEST_F(PrepareConflictTest, AFileOfExactlyTheLimitIsReadAndOneByteMoreIsTooLarge) {
  make_conflict({"f.txt"});
  const std::uint64_t size = fs::file_size(repo / "f.txt");
  EXPECT_TRUE(prepare("f.txt", size));
  expect_error("f.txt", error_code::context_too_large, size - 1);
}

TEST_F(PrepareConflictTest, ThePathReachesGitLiterallyOnceItsDotSegmentsAreDropped) {
  // Read as a Git pattern, "data[1].csv" matches data1.csv. Both are in conflict here, so a path
  // passed without the literal form would bring back the neighbour's records.
  make_conflict({"data1.csv", "data[1].csv", "sub/f.txt"});
  const auto prepared = prepare("data[1].csv");
  ASSERT_TRUE(prepared) << prepared.error().code.text();
  EXPECT_EQ(prepared->unmerged_index, fixture.git(repo, {"ls-files", "-u", "-z", "--", ":(literal)data[1].csv"}));
  EXPECT_EQ(prepared->unmerged_index.find("data1.csv"), std::string::npos);
  EXPECT_TRUE(prepare("sub/./f.txt"));
  // As a pattern this would match data1.csv; taken literally it names no file in the index.
  expect_error("data?.csv", error_code::no_unmerged_index);
}

}  // namespace
}  // namespace pelmor::ai
