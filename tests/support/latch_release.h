#pragma once
// A test's hold on hanging work: opened once, when called, or else when the test leaves, so that a
// failed assertion never leaves the pool's threads waiting on it.

#include <latch>
#include <utility>

namespace pelmor::test {

struct LatchRelease {
  std::latch& latch;
  bool done = false;
  void operator()() {
    if (!std::exchange(done, true)) latch.count_down();
  }
  ~LatchRelease() { (*this)(); }
};

}  // namespace pelmor::test
