/*
 * Drives the operation registry through its public calls: begin hands out a cancellation token for
 * an id, cancel and cancel_profile trip tokens, and finish frees the id for another run. Each test
 * builds its own registry, so no id carries over between cases. The last test takes a token to a
 * second thread to show that a cancel also ends a wait.
 */
#include "ai/ai_operation_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace pelmor::ai {
namespace {

// Folds a result into one string, so a failed expectation prints the error code instead of a bare
// false.
std::string code_of(const std::expected<void, AiError>& result) {
  return result ? std::string("ok") : std::string(result.error().code.text());
}

TEST(AiOperationRegistry, OperationIdsAreShortAsciiWordsComparedByteForByte) {
  AiOperationRegistry registry;
  // 128 characters still pass; the 129 in the list below is the first length over the limit.
  EXPECT_TRUE(registry.begin(std::string(128, 'a')));
  // The last entry gives its length, 3, to keep the embedded NUL; from the literal alone it would
  // be "a", a valid id.
  for (const std::string& refused : {std::string(129, 'b'), std::string(), std::string("a b"), std::string("a.b"),
                                     std::string("\xc3\xa9"), std::string("a\0b", 3)}) {
    const auto begun = registry.begin(refused);
    ASSERT_FALSE(begun) << refused;
    EXPECT_EQ(begun.error(), ai_error(error_code::invalid_operation_id)) << refused;
  }
  EXPECT_TRUE(registry.begin("Ab_-09"));
  EXPECT_TRUE(registry.begin("ab_-09")) << "letter case makes another operation";
}

TEST(AiOperationRegistry, ASecondBeginIsRefusedAndLeavesTheFirstRunAlone) {
  AiOperationRegistry registry;
  const auto first = registry.begin("op");
  ASSERT_TRUE(first);
  const auto second = registry.begin("op");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), ai_error(error_code::operation_already_active));
  EXPECT_FALSE(first->cancelled());

  EXPECT_EQ(code_of(registry.cancel("op")), "ok");
  // Cancelling again while the run is registered still succeeds; the lookup fails only after
  // finish.
  EXPECT_EQ(code_of(registry.cancel("op")), "ok");
  EXPECT_TRUE(first->cancelled());
  EXPECT_FALSE(registry.begin("op")) << "registered until finished";

  registry.finish("op");
  registry.finish("op");
  EXPECT_EQ(code_of(registry.cancel("op")), "operationNotFound");
  EXPECT_EQ(code_of(registry.cancel("never")), "operationNotFound");
  EXPECT_EQ(code_of(registry.attach_profile("never", "p")), "operationNotFound");
  // The new run needs its own state: the token in `first` stays cancelled.
  const auto reused = registry.begin("op");
  ASSERT_TRUE(reused);
  EXPECT_FALSE(reused->cancelled());
}

TEST(AiOperationRegistry, CancellingAProfileStopsItsRunsOnly) {
  AiOperationRegistry registry;
  const auto p1 = registry.begin("p1");
  const auto p2 = registry.begin("p2");
  const auto q = registry.begin("q");
  const auto none = registry.begin("none");
  ASSERT_TRUE(p1 && p2 && q && none);
  // If this first attachment won, cancelling "p" would leave p1 running.
  ASSERT_TRUE(registry.attach_profile("p1", "q"));
  ASSERT_TRUE(registry.attach_profile("p1", "p")) << "a later profile replaces the earlier";
  ASSERT_TRUE(registry.attach_profile("p2", "p"));
  ASSERT_TRUE(registry.attach_profile("q", "q"));

  EXPECT_EQ(code_of(registry.cancel_profile("nobody")), "ok");
  EXPECT_EQ(code_of(registry.cancel_profile("p")), "ok");
  EXPECT_TRUE(p1->cancelled());
  EXPECT_TRUE(p2->cancelled());
  EXPECT_FALSE(q->cancelled());
  EXPECT_FALSE(none->cancelled());
}

TEST(AiCancellationToken, ACancelWakesAWaiterOnAnotherThread) {
  AiOperationRegistry registry;
  const auto token = registry.begin("op");
  ASSERT_TRUE(token);
  EXPECT_FALSE(token->wait_for(std::chrono::milliseconds(1)));
  std::thread canceller([&] { EXPECT_TRUE(registry.cancel("op")); });
  // The cancel may land before or after this wait starts, and both must give true; 30 seconds is
  // only a ceiling.
  EXPECT_TRUE(token->wait_for(std::chrono::seconds(30)));
  canceller.join();
}

}  // namespace
}  // namespace pelmor::ai
