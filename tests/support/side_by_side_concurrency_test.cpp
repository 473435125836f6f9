#include "side_by_side.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace pelmor::support {
namespace {

TEST(SideBySide, EachReadRunsOnAThreadOfItsOwnWhileTheCallerWorks) {
  const std::thread::id caller = std::this_thread::get_id();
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
    go.count_down();
  }
  EXPECT_EQ(lines, std::vector<std::string>{"read"}) << "the caller's vector outlived the read";
}

}  // namespace
}  // namespace pelmor::support
