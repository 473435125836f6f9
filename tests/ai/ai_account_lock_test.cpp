/*
 * Checks that the lock hands out one permit at a time and that a waiter gets it once it is
 * released.
 */
#include "ai/ai_account_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <stop_token>

namespace pelmor::ai {
namespace {

TEST(AiAccountLock, OnePermitAtATimeAndAStoppedWaitGivesUp) {
  AiAccountLock lock;
  auto held = lock.acquire();
  ASSERT_TRUE(held);
  EXPECT_FALSE(lock.try_acquire());

  std::stop_source stop;
  auto abandoned = std::async(std::launch::async, [&] { return lock.acquire(stop.get_token()).has_value(); });
  stop.request_stop();
  // `held` still has the permit here, so only the stop request can have ended this wait.
  EXPECT_FALSE(abandoned.get());

  auto waiting = std::async(std::launch::async, [&] { return lock.acquire().has_value(); });
  held.reset();
  EXPECT_TRUE(waiting.get());
  EXPECT_TRUE(lock.try_acquire());
}

}  // namespace
}  // namespace pelmor::ai
