/*
 * Exercises the in-memory store that keeps conflict proposals by id, and the function that makes
 * those ids. The fixture hands the store a clock that moves only when a test moves it, so expiry
 * is checked to the nanosecond without sleeping. Sessions go in through insert, come out of get as
 * copies, and change in place only inside a mutate step. Turns are a separate lock per id: the
 * turn tests take them for ids that were never inserted.
 */
#include "ai/conflicts/conflict_session_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "ai/conflicts/proposal_id.h"
#include "support/crypto.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;

// A store on a monotonic clock the test moves by hand.
class ConflictSessionStoreTest : public ::testing::Test {
 protected:
  // The single replacement, region "r" over {0, 10}, is the same whatever bytes are passed, so
  // tests can use arbitrary content. The creation time is read from the store's own clock, which
  // makes a session's age start at the current value of *now.
  ConflictSession session(std::string file, std::string bytes = "<<<<<<< a\nx\n=======\ny\n>>>>>>> b\n") {
    return ConflictSession::create("/repo", std::move(file), std::move(bytes), "index", {{"r", {0, 10}, "x\n"}},
                                   store.now());
  }

  // Must be declared before the store: members are initialised in declaration order, and the
  // store's initialiser copies this pointer.
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
  // The lambda captures a copy of the shared pointer, not of the time, so a later "*now += ..." in
  // a test is what the store sees on its next reading.
  ConflictSessionStore store{std::make_shared<OperationClocks>(OperationClocks{
      .monotonic = [now = now] { return *now; }, .wall = [] { return std::chrono::system_clock::now(); }})};
};

TEST_F(ConflictSessionStoreTest, ANewProposalHasNothingAppliedAndTheDigestOfItsBytes) {
  const ConflictSession made = session("f", "bytes");
  EXPECT_TRUE(made.applied_regions.empty());
  EXPECT_EQ(made.staged_index, std::nullopt);
  EXPECT_EQ(made.content_digest, support::md5("bytes"));
  EXPECT_EQ(made.created_at, *now);
  EXPECT_EQ(made.repo_path, "/repo");
}

// The bound is inclusive: at an age of 3600 s the proposal is still served, and one nanosecond
// later both get and mutate refuse it. An id that was never stored gives the same error as an
// expired one, so callers can't tell the two apart.
TEST_F(ConflictSessionStoreTest, AProposalLivesExactlyAnHour) {
  ASSERT_TRUE(store.insert("p", session("f")));
  *now += 3600s;
  EXPECT_TRUE(store.get("p"));
  *now += 1ns;
  EXPECT_EQ(store.get("p").error(), ai_error(error_code::conflict_proposal_expired));
  const auto step = [](ConflictSession&) -> std::expected<int, AiError> { return 1; };
  EXPECT_EQ(store.mutate("p", step).error(), ai_error(error_code::conflict_proposal_expired));
  EXPECT_EQ(store.get("never").error(), ai_error(error_code::conflict_proposal_expired));
}

// Times from the start: "old" is made at 0 s, "young" at 3000 s, "new" at 3601 s. At that last
// insert "old" is 3601 s old and goes, while "young" is only 601 s old and stays.
TEST_F(ConflictSessionStoreTest, InsertEvictsTheExpiredProposalsOfEveryFile) {
  ASSERT_TRUE(store.insert("old", session("a")));
  *now += 3000s;
  ASSERT_TRUE(store.insert("young", session("b")));
  *now += 601s;
  // "old" is expired but still held: an expired proposal leaves only at the next insert.
  ASSERT_TRUE(store.insert("new", session("c")));
  *now -= 601s;
  // With the clock back at 3000 s, "old" would be within its hour again if it were still held, so
  // the error proves that the insert removed it.
  EXPECT_EQ(store.get("old").error(), ai_error(error_code::conflict_proposal_expired)) << "evicted, not just expired";
  EXPECT_TRUE(store.get("young"));
  EXPECT_TRUE(store.get("new"));
}

TEST_F(ConflictSessionStoreTest, ReadsAreCopiesAndOnlyMutateChangesTheStoredProposal) {
  ASSERT_TRUE(store.insert("p", session("f")));
  auto copy = store.get("p").value();
  copy.applied_regions.insert("r");
  copy.conflicted_bytes.clear();
  EXPECT_TRUE(store.get("p")->applied_regions.empty());
  EXPECT_FALSE(store.get("p")->conflicted_bytes.empty());

  // The step works on the stored session itself, and mutate hands the step's own result back to
  // the caller, here the new size of the set.
  const auto applied = store.mutate("p", [](ConflictSession& stored) -> std::expected<std::size_t, AiError> {
    stored.applied_regions.insert("r");
    return stored.applied_regions.size();
  });
  EXPECT_EQ(applied, 1u);
  EXPECT_EQ(store.get("p")->applied_regions, (std::set<std::string>{"r"}));
  // An error returned by the step reaches the caller unchanged. Unlike an exception, it leaves the
  // store usable, as the calls below show.
  const auto refused = store.mutate("p", [](ConflictSession&) -> std::expected<void, AiError> {
    return std::unexpected(ai_error(error_code::conflict_region_unknown));
  });
  EXPECT_EQ(refused.error(), ai_error(error_code::conflict_region_unknown));

  ASSERT_TRUE(store.insert("p", session("g")));
  EXPECT_EQ(store.get("p")->file_path, "g") << "replaced";
  // Removal is idempotent: a second removal, or one of an unknown id, succeeds as well.
  EXPECT_TRUE(store.remove("p"));
  EXPECT_TRUE(store.remove("p"));
  EXPECT_TRUE(store.remove("never stored"));
  EXPECT_EQ(store.get("p").error(), ai_error(error_code::conflict_proposal_expired));
}

// An exception inside a step may leave a session half changed, so the store stops serving
// altogether. The failure is not limited to the id concerned: inserting the unrelated "q" is
// refused too.
TEST_F(ConflictSessionStoreTest, AThrowingStepLeavesTheStoreUnavailable) {
  ASSERT_TRUE(store.insert("p", session("f")));
  EXPECT_THROW(store.mutate("p",
                            [](ConflictSession& stored) -> std::expected<void, AiError> {
                              // The change comes before the throw, so the stored session really is
                              // incomplete when the exception leaves the step.
                              stored.replacements.clear();
                              throw std::runtime_error("half done");
                            }),
               std::runtime_error);
  const AiError unavailable = ai_error(error_code::conflict_session_unavailable);
  EXPECT_EQ(store.get("p").error(), unavailable);
  EXPECT_EQ(store.insert("q", session("g")).error(), unavailable);
  EXPECT_EQ(store.remove("p").error(), unavailable);
  EXPECT_EQ(store.mutate("p", [](ConflictSession&) -> std::expected<void, AiError> { return {}; }).error(),
            unavailable);
}

#ifdef PELMOR_TEST_HOOKS
TEST_F(ConflictSessionStoreTest, AProposalsTurnIsHeldByOneRunAtATimeAndOthersDoNotWait) {
  constexpr auto file_work = ConflictTurnUse::file_work;
  std::atomic<bool> second_holds{false};
  // Held in an optional so that reset() can give the turn back at a chosen moment, before the end
  // of the test.
  std::optional<ConflictProposalTurn> first(std::move(store.take_turn("p", file_work).value()));
  std::thread second([&] {
    // The turn lives until the lambda returns, so it is free again once the thread has been
    // joined.
    const auto turn = store.take_turn("p", file_work);
    EXPECT_TRUE(turn);
    second_holds = true;
  });
  // Another proposal's turn, and this one's again once it is free, are taken meanwhile.
  {
    const auto other = store.take_turn("q", ConflictTurnUse::regeneration);
    EXPECT_TRUE(other);
  }
  // The second has come for the turn and waits: the store counts it among the turn's waiters.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (store.waiting_for_turn("p") == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Had the second run never arrived, the loop above would stop at its deadline and this check
  // would fail, instead of the test spinning for ever.
  EXPECT_EQ(store.waiting_for_turn("p"), 1u);
  EXPECT_FALSE(second_holds) << "the second run waits for the first";
  // The release has to come before the join: the second thread can't finish while this turn is
  // held.
  first.reset();
  second.join();
  EXPECT_TRUE(second_holds);
  EXPECT_TRUE(store.take_turn("p", file_work));
}
#endif

// A regeneration holds its turn while the provider answers, minutes perhaps: whoever comes for
// the proposal meanwhile is refused at once.
TEST_F(ConflictSessionStoreTest, WhileARegenerationHoldsTheTurnEveryOtherRunIsRefusedAtOnce) {
  for (const auto use : {ConflictTurnUse::file_work, ConflictTurnUse::regeneration}) {
    // Destroyed at the end of each pass, which frees the turn for the next one. The second pass
    // would fail its assertion if the turn were not returned.
    auto regeneration = store.take_turn("p", ConflictTurnUse::regeneration);
    ASSERT_TRUE(regeneration);
    // The turn is held on this very thread: a run that waited for it would never come back.
    const auto refused = store.take_turn("p", use);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, error_code::conflict_regeneration_in_progress);
  }
  EXPECT_TRUE(store.take_turn("p", ConflictTurnUse::file_work)) << "given back with the regeneration";
}

// The id is the hex SHA-256 of "<process id>:<nanoseconds since the epoch>:<hex SHA-256 of the
// bytes>". The same bytes one nanosecond later therefore get another id.
TEST(ProposalId, IsANewDigestForEachRunThatHidesTheFile) {
  const auto at = std::chrono::system_clock::time_point{} + 5ns;
  const std::string id = proposal_id("bytes", at);
  const std::string expected_text = std::to_string(::getpid()) + ":5:" + support::hex_lower(support::sha256("bytes"));
  EXPECT_EQ(id, support::hex_lower(support::sha256(expected_text)));
  EXPECT_NE(proposal_id("bytes", at + 1ns), id);
  // A wall clock before the epoch counts as 0 nanoseconds, so the hashed text never contains a
  // negative number.
  const std::string before_epoch = std::to_string(::getpid()) + ":0:" + support::hex_lower(support::sha256("bytes"));
  EXPECT_EQ(proposal_id("bytes", std::chrono::system_clock::time_point{} - 1s),
            support::hex_lower(support::sha256(before_epoch)));
}

}  // namespace
}  // namespace pelmor::ai
