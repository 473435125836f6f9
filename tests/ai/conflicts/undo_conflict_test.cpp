/*
 * Follows a proposal through apply and back, against real repositories. Undo must return the file
 * to its conflicted bytes, restore the unmerged index stages if the apply had resolved the file,
 * and only then discard the proposal from the store. When the file has changed since, or Git
 * fails, the proposal stays so that undo can be called again. Wrappers around the git command
 * record calls, keep input or make one subcommand fail.
 */
#include "ai/conflicts/undo_conflict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai/conflicts/apply_conflict.h"
#include "ai/conflicts/conflict_index.h"
#include "conflict_repository.h"

namespace pelmor::ai {
namespace {

using UndoOutcome = std::expected<AiConflictResolutionResult, AiError>;

const AiConflictResolutionResult undone_reply{.file_path = "f.txt", .resolved_regions = 0, .marked_resolved = false};

class UndoConflictTest : public ::testing::Test {
 protected:
  // A proposal for the file with the first `applied` of its regions applied.
  std::string applied_proposal(test::ConflictRepository& target, const std::string& file, std::size_t applied) {
    // Every region gets a text, "merged 0\n", "merged 1\n" and so on, because the proposal covers
    // the whole file; only the first `applied` ids are passed on to the apply.
    std::vector<std::string> texts;
    std::vector<std::string> ids;
    for (const auto& region : target.regions(file)) {
      texts.push_back("merged " + std::to_string(texts.size()) + "\n");
      if (ids.size() < applied) ids.push_back(region.id);
    }
    const std::string id = target.propose(store, file, texts);
    // With `applied` at 0 the apply is skipped, so the proposal is stored but the file stays
    // untouched.
    if (!ids.empty()) {
      const auto result = apply_conflict_proposal(store, {.proposal_id = id, .region_ids = ids});
      EXPECT_TRUE(result) << result.error().code.text();
    }
    return id;
  }
  static void expect_error(const UndoOutcome& outcome, AiErrorCode code) {
    ASSERT_FALSE(outcome) << "undone instead of " << code.text();
    EXPECT_EQ(outcome.error(), ai_error(code)) << outcome.error().code.text();
  }

  // The order matters: the members below are built on the fixture, so it must be constructed
  // before them and destroyed after them.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ConflictRepository repo{fixture};
  ConflictSessionStore store;
};

TEST_F(UndoConflictTest, EachStateGoesBackToTheConflictedFileAndIsDiscarded) {
  repo.merge({{"f.txt", test::conflict_sides(2)}});
  const std::string conflicted = repo.read("f.txt");
  const std::string unmerged = repo.unmerged("f.txt");
  // With two regions, 0 leaves the file untouched and 1 leaves it partly merged. In neither case
  // is the file resolved, so its index stages never changed. The second pass can propose again
  // because the first put the conflicted file back.
  for (std::size_t applied : {0u, 1u}) {
    SCOPED_TRACE(applied);
    const std::string id = applied_proposal(repo, "f.txt", applied);
    EXPECT_EQ(undo_conflict_proposal(store, id), undone_reply);
    EXPECT_EQ(repo.read("f.txt"), conflicted);
    EXPECT_EQ(repo.unmerged("f.txt"), unmerged) << "the index is left alone";
    expect_error(undo_conflict_proposal(store, id), error_code::conflict_proposal_expired);
  }
}

TEST_F(UndoConflictTest, AResolvedFileGetsItsStagesBackInEitherObjectFormat) {
  for (const std::string format : {"sha1", "sha256"}) {
    SCOPED_TRACE(format);
    test::ConflictRepository target(fixture, format, format);
    target.merge({{"f.txt", test::conflict_sides(2)},
                  {"data1.csv", test::conflict_sides(1)},
                  {"data[1].csv", test::conflict_sides(1)}});
    const std::string conflicted = target.read("data[1].csv");
    const std::string unmerged = target.unmerged("data[1].csv");
    const std::string neighbour = target.unmerged("data1.csv");
    // A record starts with a six-digit mode and a space, so the object id begins at offset 7 and
    // runs to the next space: 40 hex digits for SHA-1, 64 for SHA-256.
    ASSERT_EQ(unmerged.find(' ', 7) - 7, format == "sha1" ? 40u : 64u) << "object ids of the format";
    test::FailingGit git(fixture.root() / ("stand-in-" + format));
    // Applying the file's only region resolves it, which is why no unmerged records are left
    // below.
    const std::string id = applied_proposal(target, "data[1].csv", 1);
    ASSERT_EQ(target.unmerged("data[1].csv"), "");

    const auto undone = undo_conflict_proposal(store, id);
    ASSERT_TRUE(undone) << undone.error().code.text();
    EXPECT_EQ(undone->file_path, "data[1].csv");
    EXPECT_EQ(undone->resolved_regions, 0u);
    EXPECT_FALSE(undone->marked_resolved);
    EXPECT_EQ(target.read("data[1].csv"), conflicted);
    EXPECT_EQ(target.unmerged("data[1].csv"), unmerged) << "the same modes and object ids";
    // Taken as a pattern the path would match data1.csv too, so the neighbour's stages must be the
    // same as before.
    EXPECT_EQ(target.unmerged("data1.csv"), neighbour);
    EXPECT_NE(git.calls().find("update-index -z --index-info"), std::string::npos);
  }
}

TEST_F(UndoConflictTest, TheFirstIndexRecordClearsThePathWithAnIdOfTheRightLength) {
  for (const std::string format : {"sha1", "sha256"}) {
    SCOPED_TRACE(format);
    test::ConflictRepository target(fixture, format, "zero-" + format);
    target.merge({{"f.txt", test::conflict_sides(1)}});
    const std::string unmerged = target.unmerged("f.txt");
    // Staging the file replaces its three stages with a single entry, the state the restore starts
    // from.
    fixture.git(target.path(), {"add", "f.txt"});
    // A stand-in update-index that keeps what it was given, then runs the real one.
    const std::string input = (fixture.root() / ("input-" + format)).string();
    // The subcommand is the third argument here, after two that come before it. The pipeline's
    // exit status is that of the real git, so a failure there would still reach the caller.
    test::LoggingGit git(fixture.root() / ("keeping-" + format),
                         "if [ \"$3\" = update-index ]; then tee '" + input +
                             "' | \"$REAL_GIT\" \"$@\"; exit $?; fi\nexec \"$REAL_GIT\" \"$@\"");
    ASSERT_TRUE(restore_unmerged_index(target.path(), "f.txt", unmerged));
    const std::size_t length = format == "sha1" ? 40 : 64;
    // A record with mode 0 removes the path from the index, so the stages that follow do not meet
    // the resolved entry. Its all-zero id must have the length of the repository's object format.
    std::string expected = "0 " + std::string(length, '0') + "\tf.txt";
    expected.push_back('\0');
    std::ifstream kept(input, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), expected + unmerged);
    EXPECT_EQ(target.unmerged("f.txt"), unmerged);
  }
  // Saved records that are empty, cut off after the mode, or carry an id that is not hexadecimal
  // are refused with the undo error.
  for (const std::string saved : {"", "100644", "100644 ", "100644 xyz 1\tf.txt"}) {
    EXPECT_EQ(restore_unmerged_index(repo.path(), "f.txt", saved),
              std::unexpected(ai_error(error_code::conflict_undo_failed)))
        << saved;
  }
}

TEST_F(UndoConflictTest, ChangesSinceTheApplyAndAFailingRestoreLeaveTheProposal) {
  repo.merge({{"f.txt", test::conflict_sides(1)}, {"g.txt", test::conflict_sides(1)}});
  const std::string edited = applied_proposal(repo, "f.txt", 1);
  // The edit comes after the apply, so the file no longer matches what the apply wrote; undoing
  // would lose the line added by hand.
  repo.write("f.txt", repo.read("f.txt") + "hand edit\n");
  const std::string by_hand = repo.read("f.txt");
  expect_error(undo_conflict_proposal(store, edited), error_code::file_changed);
  EXPECT_EQ(repo.read("f.txt"), by_hand);
  EXPECT_TRUE(store.get(edited));

  test::FailingGit git(fixture.root() / "stand-in");
  const std::string id = applied_proposal(repo, "g.txt", 1);
  const std::string merged = repo.read("g.txt");
  const std::string staged = repo.staged("g.txt");
  // Set only after the apply, so that the apply itself runs with every git command working.
  git.fail("update-index");
  expect_error(undo_conflict_proposal(store, id), error_code::conflict_undo_failed);
  // The file and the index must agree after a failed undo: with the index still resolved, leaving
  // the conflicted text in place would mix two states.
  EXPECT_EQ(repo.read("g.txt"), merged) << "the file is written back";
  EXPECT_EQ(repo.staged("g.txt"), staged);
  EXPECT_TRUE(store.get(id)) << "kept, to try again";
  git.fail("update-index", false);
  EXPECT_TRUE(undo_conflict_proposal(store, id));
}

TEST_F(UndoConflictTest, ABatchUndoesWhatItCanOneAfterTheOther) {
  EXPECT_EQ(undo_conflict_batch(store, {}), (AiConflictBatchUndoResult{}));

  repo.merge(
      {{"a.txt", test::conflict_sides(1)}, {"b.txt", test::conflict_sides(1)}, {"c.txt", test::conflict_sides(1)}});
  const std::string a = applied_proposal(repo, "a.txt", 1);
  const std::string b = applied_proposal(repo, "b.txt", 1);
  const std::string c = applied_proposal(repo, "c.txt", 0);
  repo.write("b.txt", "edited\n");
  // In order: a is undone, b was edited and fails, c has nothing applied and is undone, and the
  // second a finds its proposal already discarded. That gives two undone and two failures, and b's
  // failure does not stop the ones after it.
  const auto result = undo_conflict_batch(store, {a, b, c, a});
  ASSERT_TRUE(result) << result.error().code.text();
  EXPECT_EQ(result->undone, 2u);
  // Failures keep the order of the request and carry the text of the error code.
  EXPECT_EQ(result->failed,
            (std::vector<AiConflictBatchUndoFailure>{{b, "fileChanged"}, {a, "conflictProposalExpired"}}));
  EXPECT_NE(repo.read("a.txt").find("<<<<<<<"), std::string::npos);
  EXPECT_TRUE(store.get(b));
  EXPECT_FALSE(store.get(c));
}

}  // namespace
}  // namespace pelmor::ai
