/*
 * Checks three separate steps of startup: running work on a thread with a chosen stack size,
 * ending the process with a fatal message, and reading the desktop's name from the environment.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>

#include "startup/desktop_environment.h"
#include "startup/fatal.h"
#include "startup/large_stack_thread.h"

namespace pelmor::startup {
namespace {

TEST(StartupSteps, TheContextThreadHasTheStackItAskedFor) {
  std::size_t stack = 0;
  // The size is read inside the thread, as pthread_self names the thread that calls it. Reading
  // the captured variable afterwards relies on the call returning only once the work is done.
  auto ran = run_on_thread_with_stack(8 * 1024 * 1024, [&stack] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.has_value());
  EXPECT_GE(stack, 8u * 1024 * 1024);
  // One byte is less than the smallest stack a thread may have, so the thread cannot be made. The
  // work must then not run at all, not even on the calling thread.
  EXPECT_FALSE(run_on_thread_with_stack(1, [] { ADD_FAILURE() << "ran without its thread"; }).has_value());
}

TEST(StartupStepsDeathTest, AFatalErrorIsOneLineAndStatus101) {
  EXPECT_EXIT(exit_fatally("cannot set X: Invalid argument"), ::testing::ExitedWithCode(101),
              "^pelmor: fatal: cannot set X: Invalid argument\n$");
}

TEST(StartupSteps, TheDesktopIsTheWholeVariableLowerCased) {
  const struct {
    const char* value;
    // A value that is not valid UTF-8, such as the single byte 0xFF, gives an empty name, as an
    // unset variable does.
    const char* expected;
  } cases[] = {{"ubuntu:GNOME", "ubuntu:gnome"}, {"KDE", "kde"}, {"\xff", ""}, {nullptr, ""}};
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      setenv("XDG_CURRENT_DESKTOP", c.value, 1);
    } else {
      unsetenv("XDG_CURRENT_DESKTOP");
    }
    EXPECT_EQ(detect_desktop_environment().value(), c.expected);
  }
}

}  // namespace
}  // namespace pelmor::startup
