/*
 * Checks the conversion at fixed points on both sides of the epoch, then holds now() against the
 * system clock.
 */
#include "ai/chatgpt/now.h"

#include <gtest/gtest.h>

namespace pelmor::ai::chatgpt {
namespace {

using std::chrono::system_clock;

TEST(Now, WholeSecondsSinceTheEpochAndZeroBeforeIt) {
  const system_clock::time_point epoch{};
  EXPECT_EQ(seconds_since_epoch(epoch), 0U);
  // Part seconds are cut off, not rounded: 1,999 ms gives 1.
  EXPECT_EQ(seconds_since_epoch(epoch + std::chrono::milliseconds(1999)), 1U);
  EXPECT_EQ(seconds_since_epoch(epoch + std::chrono::seconds(1700000000)), 1700000000U);
  // The result is unsigned, so a negative count would wrap to a huge number; it is held at 0.
  EXPECT_EQ(seconds_since_epoch(epoch - std::chrono::milliseconds(1)), 0U);
  EXPECT_EQ(seconds_since_epoch(epoch - std::chrono::hours(24 * 365)), 0U);
  const auto before = seconds_since_epoch(system_clock::now());
  const auto current = now();
  EXPECT_GE(current, before);
  // The clock may pass into the next second between the two readings.
  EXPECT_LE(current, before + 1);
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
