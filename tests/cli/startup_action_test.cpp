#include "cli/startup_action.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::cli {
namespace {

TEST(StartupActionRecords, AreWrittenCompactWithOnlyWhatIsPresent) {
  EXPECT_EQ(support::write_json(ShellStartupAction{.path = "/r"}), R"({"action":"openRepo","path":"/r"})");
  EXPECT_EQ(support::write_json(ShellStartupAction{
                .action = ContextAction::initialise_repo, .path = "/i", .routing = WindowRouting::new_window}),
            R"({"action":"initialiseRepo","path":"/i","routing":"newWindow"})");
}

}  // namespace
}  // namespace pelmor::cli
