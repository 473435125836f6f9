#include "git/git_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace pelmor::git {
namespace {

constexpr std::size_t count_route(OperationRoute route) {
  return static_cast<std::size_t>(
      std::count_if(std::begin(git_operations), std::end(git_operations),
                    [route](const OperationEntry& entry) { return entry.route == route; }));
}

static_assert(std::size(git_operations) == 81);
static_assert(count_route(OperationRoute::service_active) == 16);
static_assert(count_route(OperationRoute::service_cli) + count_route(OperationRoute::service_custom) == 49);
static_assert(count_route(OperationRoute::command_active) == 2);
static_assert(count_route(OperationRoute::command_cli) == 1);
static_assert(count_route(OperationRoute::progress) == 12);
static_assert(count_route(OperationRoute::not_called) == 1);

TEST(GitOperations, AreDeclaredOnceEachInTheirOrder) {
  std::set<std::string_view> names;
  for (const auto& entry : git_operations) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;

  EXPECT_EQ(git_operations[0].name, "validate_repo_path");
  EXPECT_EQ(git_operations[17].name, "get_repo_status");
  EXPECT_EQ(git_operations[80].name, "open_merge_tool");
}

TEST(GitOperations, ReadsThatFollowTheBackendSettingAreExactlyTheRoutedOnes) {
  const std::set<std::string_view> expected = {
      "get_commit_message_recovery", "get_configured_diff_tool", "open_external_diff", "open_working_tree_diff",
      "get_repo_status", "get_commit_markers", "get_commit_files", "get_commit_details", "get_diff",
      "get_branches", "list_stash_untracked_paths", "stash_list", "get_identity",
      "get_ssh_allowed_signer_status", "get_tags", "get_remotes", "validate_repo_path", "get_commit_history"};
  std::set<std::string_view> actual;
  for (const auto& entry : git_operations) {
    if (entry.route == OperationRoute::service_active || entry.route == OperationRoute::command_active) {
      actual.insert(entry.name);
    }
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace pelmor::git
