/*
 * Tests that a side-by-side read runs at once on a thread of its own, and that a read left for
 * later runs on the taker's thread. Latches rather than sleeps set the order between the caller
 * and its reads. Results, thread ids and exceptions come back through the object that stands for
 * the read.
 */
#include "side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelmor::support {
namespace {

TEST(SideBySide, EachReadRunsOnAThreadOfItsOwnWhileTheCallerWorks) {
  const std::thread::id caller = std::this_thread::get_id();
  // Three parties meet here: two reads and the caller. A read that started only inside get() would
  // never count down, and the caller would block at the latch instead of passing by luck.
  std::latch both_started(3);
  auto first = read_side_by_side([&] {
    both_started.count_down();
    return std::this_thread::get_id();
  });
  auto second = read_side_by_side([&] {
    both_started.count_down();
    return std::this_thread::get_id();
  });
  // Reached only when both reads run before anything is taken.
  both_started.arrive_and_wait();
  const std::thread::id first_thread = first.get();
  const std::thread::id second_thread = second.get();
  EXPECT_NE(first_thread, caller);
  EXPECT_NE(second_thread, caller);
  EXPECT_NE(first_thread, second_thread);
}

TEST(SideBySide, ADroppedReadIsWaitedFor) {
  std::vector<std::string> lines;
  std::latch go(1);
  {
    auto read = read_side_by_side([&] {
      go.wait();
      lines.emplace_back("read");
      return 0;
    });
    // Opened before the scope ends, since the read waits on this latch and dropping it waits for
    // the read.
    go.count_down();
  }
  EXPECT_EQ(lines, std::vector<std::string>{"read"}) << "the caller's vector outlived the read";
}

TEST(SideBySide, AReadLeftForLaterRunsOnTheCallerOnlyWhenTaken) {
  const std::thread::id caller = std::this_thread::get_id();
  int runs = 0;
  auto later = read_when_taken([&] {
    ++runs;
    return std::this_thread::get_id();
  });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(later.valid());
  EXPECT_EQ(later.get(), caller);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(later.valid());
  {
    // Dropped without get(), so the count must stay at the 1 left by the read above.
    auto dropped = read_when_taken([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1) << "a read never taken never runs";
}

TEST(SideBySide, WhatAReadThrowsReachesTheTaker) {
  auto failing = read_side_by_side([]() -> int { throw std::runtime_error("no index"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  std::atomic<bool> ran = false;
  auto plain = read_side_by_side([&] { ran = true; });
  plain.get();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pelmor::support
