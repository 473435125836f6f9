#include "git/operation_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace pelmor::git {
namespace {

TEST(GitOperations, EachIsNamedOnce) {
  std::set<std::string_view> names;
  for (const auto& entry : git_operations) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

// A reader of the in-process backend that no caller reaches through the backend setting would be
// code that never runs: every caller of such an operation would be handed the command line.
TEST(GitOperations, WhatTheInProcessBackendReadsItselfIsReachedThroughTheBackendSetting) {
  for (const auto& entry : git_operations) {
    if (entry.in_process != InProcessHandling::read) continue;
    const bool follows_the_setting =
        entry.route == OperationRoute::service_active || entry.route == OperationRoute::command_active;
    // Cloning is the clone command's own, whichever backend is set.
    EXPECT_TRUE(follows_the_setting || entry.route == OperationRoute::not_called) << entry.name;
  }
}

}  // namespace
}  // namespace pelmor::git
