#include "thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmor::support {
namespace {

// Work that runs until it is asked to stop ends with the group, which waits for it.
TEST(ThreadGroup, EndingTheGroupStopsAndJoinsEveryThread) {
  std::atomic<int> ended{0};
  std::atomic<int> started{0};
  {
    ThreadGroup group;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(group
                      .start([&](std::stop_token stop) {
                        ++started;
                        std::promise<void> stopped;
                        std::stop_callback wake(stop, [&] { stopped.set_value(); });
                        stopped.get_future().wait();
                        ++ended;
                      })
                      .has_value());
    }
    while (started < 4) std::this_thread::yield();
    EXPECT_EQ(group.running(), 4U);
    EXPECT_EQ(ended, 0);
  }
  EXPECT_EQ(ended, 4);
}

// join_all returns once every thread has finished, each one's captures already released; the group
// takes new work afterwards.
TEST(ThreadGroup, JoinAllWaitsForTheWorkAndWhatItHolds) {
  ThreadGroup group;
  std::promise<void> release;
  auto go = release.get_future().share();
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  ASSERT_TRUE(group.start([go, held = std::move(held)](std::stop_token) { go.wait(); }).has_value());
  std::optional<std::future<void>> joined = std::async(std::launch::async, [&] { group.join_all(); });
  EXPECT_EQ(joined->wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  joined->get();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(group.running(), 0U);

  std::atomic<bool> ran{false};
  ASSERT_TRUE(group.start([&](std::stop_token) { ran = true; }).has_value());
  group.join_all();
  EXPECT_TRUE(ran);
}

// Threads started from the group's own threads belong to it as well.
TEST(ThreadGroup, ThreadsStartedByItsThreadsAreJoinedToo) {
  std::atomic<int> ran{0};
  {
    ThreadGroup group;
    ASSERT_TRUE(group
                    .start([&](std::stop_token) {
                      ++ran;
                      EXPECT_TRUE(group.start([&](std::stop_token) { ++ran; }).has_value());
                    })
                    .has_value());
    while (ran < 1) std::this_thread::yield();
  }
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace pelmor::support
