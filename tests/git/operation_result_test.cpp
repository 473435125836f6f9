#include "git/operation_result.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::git {
namespace {

TEST(OperationResult, OutputOnlyWhenItHoldsText) {
  EXPECT_EQ(operation_result("Done", "\n", "/r"),
            (OperationResult{.message = "Done", .repo_path = "/r", .backend_used = "git-cli"}));
  EXPECT_EQ(operation_result("Done", " \t\r\n", "/r").output, std::nullopt);
  EXPECT_EQ(operation_result("Done", "  kept as is\n", "/r").output, "  kept as is\n");
}

TEST(OperationResult, RepositoryPathIsLossyText) {
  EXPECT_EQ(path_to_string("/r/caf\xE9"), "/r/caf\xEF\xBF\xBD");
  EXPECT_EQ(operation_result("Done", "", "/r/caf\xE9").repo_path, "/r/caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pelmor::git
