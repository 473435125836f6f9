/*
 * Applies stored conflict proposals to files in real merges and checks the file, the git index and
 * the stored session after each outcome. A test merges, stores a proposal, collects region ids
 * while the markers are still there, and then applies some or all of them. An apply writes through
 * a temporary file, stages the file once its last region is resolved, and records the result in
 * the store. If a step fails, file, index and session must be as they were before. A hook between
 * writing and renaming lets tests fail the write, move the clock or start a second apply.
 */
#include "ai/conflicts/apply_conflict.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conflict_repository.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ApplyOutcome = std::expected<AiConflictResolutionResult, AiError>;

// Real git in a repository stopped in a merge, proposals stored without a provider, and a store
// whose clock a test may move on.
class ApplyConflictTest : public ::testing::Test {
 protected:
  // The hook is called with the path of the temporary file. An error returned from it counts as a
  // failed write, and leaving it empty runs the plain apply.
  ApplyOutcome apply(const std::string& id, std::vector<std::string> regions, const ConflictWriteHook& hook = {}) {
    return apply_conflict_proposal(store, {.proposal_id = id, .region_ids = std::move(regions)}, hook);
  }
  // Comparing with a bare ai_error also proves that no detail, such as a path or git's output,
  // travels with the code. ASSERT_FALSE leaves only this helper, so the calling test goes on after
  // a failure.
  static void expect_error(const ApplyOutcome& outcome, AiErrorCode code) {
    ASSERT_FALSE(outcome) << "applied instead of " << code.text();
    EXPECT_EQ(outcome.error(), ai_error(code)) << outcome.error().code.text() << ": a code and nothing else";
  }
  // The ids of the file's regions, in file order.
  std::vector<std::string> region_ids(std::string_view file) {
    std::vector<std::string> ids;
    for (const auto& region : repo.regions(file)) ids.push_back(region.id);
    return ids;
  }
  // Looks at this one folder and not below it, so pass the folder of the file being applied.
  std::vector<std::string> tmp_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(".tmp")) names.push_back(entry.path().filename());
    }
    return names;
  }

  // Members are built in this order and destroyed in reverse. The environment and the repository
  // use the fixture, and the store's clock captures clock_offset, so each must come after what it
  // needs.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::ConflictRepository repo{fixture};
  // Shared, so the clock function held by the store keeps it alive, and atomic because a test may
  // run an apply on another thread while the clock is read.
  std::shared_ptr<std::atomic<std::chrono::seconds::rep>> clock_offset =
      std::make_shared<std::atomic<std::chrono::seconds::rep>>(0);
  // Only the monotonic clock follows the offset; the wall clock stays real. Expiry can thus be
  // reached without waiting.
  ConflictSessionStore store{std::make_shared<OperationClocks>(OperationClocks{
      .monotonic = [offset = clock_offset] { return std::chrono::steady_clock::now() + std::chrono::seconds(*offset); },
      .wall = [] { return std::chrono::system_clock::now(); }})};
};

TEST_F(ApplyConflictTest, RegionsAcceptedInTurnsGiveTheFileOfAllAtOnceAndTheLastOneStagesIt) {
  // A second repository with the same merge shows what accepting two regions in one call gives,
  // for comparison with two separate calls.
  test::ConflictRepository at_once_repo(fixture, "sha1", "at-once");
  for (auto* target : {&repo, &at_once_repo}) target->merge({{"f.txt", test::conflict_sides(3)}});
  const std::vector<std::string> texts = {"one\n", "two\n", "three\n"};
  const std::string id = repo.propose(store, "f.txt", texts);
  const std::string at_once = at_once_repo.propose(store, "f.txt", texts);
  const std::vector<std::string> ids = region_ids("f.txt");
  ASSERT_EQ(ids.size(), 3u);
  const std::string unmerged = repo.unmerged("f.txt");

  // One of three regions is resolved, so marked_resolved keeps its default of false and the file
  // is not staged.
  auto first = apply(id, {ids[0]});
  ASSERT_TRUE(first) << first.error().code.text();
  EXPECT_EQ(*first, (AiConflictResolutionResult{.file_path = "f.txt", .resolved_regions = 1}));
  auto second = apply(id, {ids[1]});
  ASSERT_TRUE(second) << second.error().code.text();
  EXPECT_EQ(second->resolved_regions, 2u);
  const std::string after_two = repo.read("f.txt");
  // The file has already changed through the proposal's own applies, and that must not be taken
  // for an outside edit.
  auto again = apply(id, {ids[0]});
  ASSERT_TRUE(again) << again.error().code.text();
  EXPECT_EQ(again->resolved_regions, 2u) << "a region accepted twice counts once";
  EXPECT_EQ(repo.read("f.txt"), after_two);

  // The ids come from the other repository and are given in reverse. This works only while equal
  // files give equal region ids and the order of the request does not affect the result.
  ASSERT_TRUE(apply(at_once, {ids[1], ids[0]}));
  EXPECT_EQ(after_two, at_once_repo.read("f.txt"));
  EXPECT_NE(after_two.find("one\n"), std::string::npos);
  EXPECT_NE(after_two.find("two\n"), std::string::npos);
  EXPECT_NE(after_two.find("<<<<<<< HEAD\nours2\n=======\ntheirs2\n>>>>>>> other\n"), std::string::npos)
      << "the third region keeps its markers and both sides";
  EXPECT_FALSE(second->marked_resolved);
  // Git's three conflict stages must stay until the last region is accepted, since staging earlier
  // would mark a file with markers in it as resolved.
  EXPECT_EQ(repo.unmerged("f.txt"), unmerged);

  auto last = apply(id, {ids[2]});
  ASSERT_TRUE(last) << last.error().code.text();
  EXPECT_EQ(*last, (AiConflictResolutionResult{.file_path = "f.txt", .resolved_regions = 3, .marked_resolved = true}));
  EXPECT_EQ(repo.unmerged("f.txt"), "");
  const std::string staged = repo.staged("f.txt");
  EXPECT_NE(staged.find(" 0\tf.txt"), std::string::npos);
  // Each entry of the listing ends in a zero byte, so one such byte means one entry.
  EXPECT_EQ(std::ranges::count(staged, '\0'), 1) << "stage 0 only";
  EXPECT_EQ(store.get(id)->staged_index, staged);
  // Once the file is staged there is no conflict left to apply to. That is reported even for a
  // region this proposal has already applied.
  expect_error(apply(id, {ids[0]}), error_code::no_unmerged_index);
}

TEST_F(ApplyConflictTest, LookUpRefusesUnknownProposalsAndRegionsWithNothingChanged) {
  repo.merge({{"f.txt", test::conflict_sides(1)}, {"g.txt", {"g base\n", "g ours\n", "g theirs\n"}}});
  const std::string id = repo.propose(store, "f.txt", {"merged\n"});
  const std::string other = repo.propose(store, "g.txt", {"merged\n"});
  const std::string without_replacements = repo.propose(store, "f.txt", {});
  const std::string bytes = repo.read("f.txt");
  const auto stored = store.get(id);

  // An id that was never stored gives the same error as one that expired. The fourth case mixes a
  // real region with an unknown one and must be refused as a whole, not applied in part. In the
  // last case the region exists in the file, but the proposal has no replacement for it.
  const struct {
    std::string proposal;
    std::vector<std::string> regions;
    AiErrorCode code;
  } cases[] = {
      {std::string(64, 'a'), region_ids("f.txt"), error_code::conflict_proposal_expired},
      {id, {}, error_code::no_conflict_regions_selected},
      {id, region_ids("g.txt"), error_code::conflict_region_unknown},
      {id, {region_ids("f.txt")[0], "nope"}, error_code::conflict_region_unknown},
      {without_replacements, region_ids("f.txt"), error_code::conflict_region_unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.text());
    expect_error(apply(c.proposal, c.regions), c.code);
  }
  // Checked after the whole round of cases: none of the refusals wrote to the file or recorded a
  // region.
  EXPECT_EQ(repo.read("f.txt"), bytes);
  EXPECT_EQ(store.get(id), stored);
  EXPECT_TRUE(store.get(other));
}

TEST_F(ApplyConflictTest, ReplacementsTakeTheFilesLineEndsAndALoneCarriageReturnStays) {
  repo.merge({{"crlf.txt", test::conflict_sides(1, "\r\n")}, {"lf.txt", test::conflict_sides(1)}});
  // Three kinds of line end in one replacement. For a CRLF file the bare line feed gains a
  // carriage return and the existing CRLF is not doubled; for an LF file the CRLF loses its
  // carriage return. The lone one between "c" and "d" is not a line end in either.
  const std::string replacement = "a\nb\r\nc\rd\n";
  const struct {
    std::string file;
    std::string written;
  } cases[] = {{"crlf.txt", "a\r\nb\r\nc\rd\r\n"}, {"lf.txt", "a\nb\nc\rd\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Content and range must be read before the apply, because the range counts bytes in the file
    // that still has its markers.
    const std::string conflicted = repo.read(c.file);
    const auto region = repo.regions(c.file).at(0);
    ASSERT_TRUE(apply(repo.propose(store, c.file, {replacement}), {region.id}));
    // The range includes the start and excludes the end, so what stands before and after the
    // region must come through byte for byte.
    EXPECT_EQ(repo.read(c.file),
              conflicted.substr(0, region.range.start) + c.written + conflicted.substr(region.range.end));
  }
}

TEST_F(ApplyConflictTest, TheFileKeepsItsModeAndAFailedWriteLeavesItAndNoTemporaryFile) {
  repo.merge({{"bin/run.sh", test::conflict_sides(1)}, {"big.txt", test::conflict_sides(1)}});
  // A file put in place by a rename brings its own mode, so the executable bits survive only if
  // they are carried over to the temporary file.
  fs::permissions(repo.path() / "bin/run.sh", fs::perms(0755));
  const std::string id = repo.propose(store, "bin/run.sh", {"merged\n"});
  const std::string conflicted = repo.read("bin/run.sh");
  const auto stored = store.get(id);

  fs::path seen;
  // The hook's reason, "disk full", is dropped: the caller sees only file_write_failed.
  const auto refused = apply(id, region_ids("bin/run.sh"), [&seen](const fs::path& temporary) {
    seen = temporary;
    return std::expected<void, std::string>(std::unexpected("disk full"));
  });
  expect_error(refused, error_code::file_write_failed);
  EXPECT_TRUE(seen.filename().string().starts_with(".tmp")) << seen;
  EXPECT_EQ(seen.filename().string().size(), 10u) << "\".tmp\" and six characters";
  EXPECT_EQ(tmp_files(repo.path() / "bin"), std::vector<std::string>{});
  EXPECT_EQ(repo.read("bin/run.sh"), conflicted);
  // The failed attempt left no trace in the session, which is why the same proposal can be applied
  // again just below.
  EXPECT_EQ(store.get(id), stored);

  ASSERT_TRUE(apply(id, region_ids("bin/run.sh")));
  EXPECT_EQ(fs::status(repo.path() / "bin/run.sh").permissions(), fs::perms(0755));
  EXPECT_EQ(tmp_files(repo.path() / "bin"), std::vector<std::string>{});

  const std::string big = repo.propose(store, "big.txt", {"merged\n"});
  // The ids are collected before the file is overwritten, since the new content has no conflict
  // regions.
  const std::vector<std::string> big_regions = region_ids("big.txt");
  // This is 1,048,577 bytes, one over 1 MiB. The content also differs from the proposal's, yet the
  // size is what gets reported.
  repo.write("big.txt", std::string((1 << 20) + 1, 'x'));
  expect_error(apply(big, big_regions), error_code::context_too_large);
}

TEST_F(ApplyConflictTest, AChangedFileOrIndexIsRefusedAndAFailedStagePutsEverythingBack) {
  repo.merge({{"edited.txt", test::conflict_sides(1)},
              {"resolved.txt", test::conflict_sides(1)},
              {"restaged.txt", test::conflict_sides(1)},
              {"f.txt", test::conflict_sides(1)}});
  // Takes the region id from the stored replacement, so it stays usable after a test edits the
  // file or the index.
  const auto propose = [&](const std::string& file) {
    const std::string id = repo.propose(store, file, {"merged\n"});
    return std::pair{id, store.get(id)->replacements.at(0).id};
  };
  const auto [edited, edited_region] = propose("edited.txt");
  // One added space outside the region is enough: the whole file is compared, not just the
  // conflict.
  repo.write("edited.txt", repo.read("edited.txt") + " ");
  expect_error(apply(edited, {edited_region}), error_code::file_changed);

  const auto [resolved, resolved_region] = propose("resolved.txt");
  // Adding the file by hand ends the conflict in the index while its bytes stay the same, so only
  // a look at the index can notice it.
  fixture.git(repo.path(), {"add", "resolved.txt"});
  expect_error(apply(resolved, {resolved_region}), error_code::no_unmerged_index);

  const auto [restaged, restaged_region] = propose("restaged.txt");
  // The first six characters of the listing are the file mode of its first entry. Feeding the
  // altered listing back leaves the file unmerged, but no longer with the entries the proposal was
  // made from.
  std::string stages = repo.unmerged("restaged.txt");
  stages.replace(0, 6, "100755");
  ASSERT_TRUE(fixture.run_git(repo.path(), {"update-index", "-z", "--index-info"}, stages).succeeded());
  expect_error(apply(restaged, {restaged_region}), error_code::index_changed);

  // Made only now, because the steps above need a working "git add". Proposing still works with
  // it, as only "add" is set to fail.
  test::FailingGit git(fixture.root() / "stand-in");
  git.fail("add");
  const auto [id, region] = propose("f.txt");
  const std::string bytes = repo.read("f.txt");
  const std::string unmerged = repo.unmerged("f.txt");
  const auto stored = store.get(id);
  // "git add" reads the file from the working tree, so the merged text is already in place when
  // staging fails. The original bytes have to be written back.
  expect_error(apply(id, {region}), error_code::conflict_stage_failed);
  EXPECT_EQ(repo.read("f.txt"), bytes);
  EXPECT_EQ(repo.unmerged("f.txt"), unmerged);
  EXPECT_EQ(store.get(id), stored);
  // The "--" ends the options and ":(literal)" turns off pattern matching, so a file name cannot
  // be read as either.
  EXPECT_NE(git.calls().find("add -- :(literal)f.txt"), std::string::npos) << git.calls();
}

TEST_F(ApplyConflictTest, AProposalThatExpiresDuringTheWorkLeavesFileAndIndexAsTheyWere) {
  repo.merge({{"f.txt", test::conflict_sides(1)}});
  const std::string id = repo.propose(store, "f.txt", {"merged\n"});
  const std::string bytes = repo.read("f.txt");
  const std::string unmerged = repo.unmerged("f.txt");
  // The lookup at the start still finds the proposal; the clock passes 3,600 seconds only once the
  // temporary file is written. By the time the record step fails, the file has been replaced and
  // staged, and both have to be undone.
  const auto outcome = apply(id, region_ids("f.txt"), [this](const fs::path&) -> std::expected<void, std::string> {
    *clock_offset = 3601;  // the record step comes after the hour
    return {};
  });
  expect_error(outcome, error_code::conflict_proposal_expired);
  EXPECT_EQ(repo.read("f.txt"), bytes);
  EXPECT_EQ(repo.unmerged("f.txt"), unmerged) << "the staged file is conflicted again";
}

TEST_F(ApplyConflictTest, PathsReachGitLiterally) {
  // Read as a pattern, "data[1].csv" matches "data1.csv", so without literal paths git would stage
  // the neighbour instead.
  repo.merge({{"data1.csv", test::conflict_sides(1)}, {"data[1].csv", test::conflict_sides(1)}});
  const std::string neighbour = repo.unmerged("data1.csv");
  const std::string id = repo.propose(store, "data[1].csv", {"merged\n"});
  const auto applied = apply(id, region_ids("data[1].csv"));
  ASSERT_TRUE(applied) << applied.error().code.text();
  EXPECT_TRUE(applied->marked_resolved);
  EXPECT_EQ(repo.unmerged("data[1].csv"), "");
  EXPECT_EQ(repo.unmerged("data1.csv"), neighbour) << "only the named file is staged";

  // A folder name that is not UTF-8 reaches git as its bytes, not as a text that names another.
  test::ConflictRepository latin(fixture, "sha1", "caf\xe9");
  latin.merge({{"f.txt", test::conflict_sides(1)}});
  // Stored by hand: making a proposal there is refused before the file is read.
  const auto region = latin.regions("f.txt").at(0);
  // The session is given the file's bytes and unmerged entries as they are now, because an apply
  // is refused once either has changed.
  ASSERT_TRUE(store.insert(
      "latin", ConflictSession::create(fs::canonical(latin.path()), "f.txt", latin.read("f.txt"),
                                       latin.unmerged("f.txt"), {{region.id, region.range, "merged\n"}}, store.now())));
  const auto staged = apply("latin", {region.id});
  ASSERT_TRUE(staged) << staged.error().code.text();
  EXPECT_TRUE(staged->marked_resolved);
  EXPECT_EQ(latin.unmerged("f.txt"), "");
}

TEST_F(ApplyConflictTest, TwoAppliesOfOneProposalTakeTurns) {
  repo.merge({{"f.txt", test::conflict_sides(2)}});
  const std::string id = repo.propose(store, "f.txt", {"first\n", "second\n"});
  const std::vector<std::string> ids = region_ids("f.txt");
  ApplyOutcome later;
  std::thread second;
  // The second apply starts while the first has written its temporary file and not yet renamed it.
  const auto first = apply(id, {ids[0]}, [&](const fs::path&) -> std::expected<void, std::string> {
    second = std::thread([&] { later = apply(id, {ids[1]}); });
    // Waits until the second apply is queued, for at most 6,000 steps of 5 ms, or 30 seconds, so a
    // broken queue fails the test instead of hanging it.
    for (int i = 0; i < 6000 && store.waiting_for_turn(id) == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(store.waiting_for_turn(id), 1u) << "the second apply never came to wait for its turn";
    return {};
  });
  // Joined before the first ASSERT, since leaving the test with a running thread object would end
  // the program. It also makes "later" ready to read.
  second.join();
  ASSERT_TRUE(first) << first.error().code.text();
  ASSERT_TRUE(later) << later.error().code.text();
  // The second apply had to start from the file and session the first one left; working from an
  // older copy would lose the first region.
  EXPECT_EQ(later->resolved_regions, 2u);
  const std::string merged = repo.read("f.txt");
  EXPECT_NE(merged.find("first\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("second\n"), std::string::npos) << merged;
  EXPECT_EQ(store.get(id)->applied_regions.size(), 2u);
}

}  // namespace
}  // namespace pelmor::ai
