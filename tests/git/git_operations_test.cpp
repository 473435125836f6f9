/*
 * Checks the table of Git operations as plain data, running none of them: names must be unique,
 * and the set routed by the backend setting must match a list written out here.
 */
#include "git/git_operations.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace pelmor::git {
namespace {

TEST(GitOperations, AreDeclaredOnceEach) {
  std::set<std::string_view> names;
  // The second member of insert's result is false for a name already present.
  for (const auto& entry : git_operations) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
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
  // Set equality fails both for a missing name and for an extra one, so rerouting an operation
  // means editing the list above.
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace pelmor::git
