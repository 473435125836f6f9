#include "window/portal_color_scheme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temporary_folder.h"

namespace pelmor::window {
namespace {

namespace fs = std::filesystem;

// The value 1 means dark and 2 light, while 0 gives no preference. When both occur, dark wins even
// in second place.
TEST(PortalColorScheme, ReplyParsing) {
  const struct {
    const char* output;
    std::optional<std::string> expected;
  } cases[] = {
      {"(<<uint32 1>>,)\n", "dark"},
      {"(<<uint32 2>>,)\n", "light"},
      {"(<<uint32 0>>,)\n", std::nullopt},
      {"(<<uint32 2>>, <<uint32 1>>)", "dark"},
      {"Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_portal_color_scheme(c.output), c.expected) << c.output;
}

// A `gdbus` of our own first on PATH.
class StubGdbus : public ::testing::Test {
 protected:
  // The old PATH stays behind the folder because a stub may itself need programs such as sleep.
  void SetUp() override { ::setenv("PATH", (bin_.string() + ":" + std::getenv("PATH")).c_str(), 1); }

  void install(const std::string& body) {
    const fs::path script = bin_ / "gdbus";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before it can be run.
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  test::TemporaryFolder temporary_folder_;
  // Must be declared after the temporary folder, since members are initialised in order of
  // declaration.
  const fs::path bin_ = temporary_folder_.path();
};

TEST_F(StubGdbus, AsksThePortalForTheColourSchemeAndIgnoresTheExitStatus) {
  // The stub compares its whole command line and exits without output on a mismatch, so a wrong
  // call shows up as no answer. On a match it prints dark and still exits with 3.
  install(
      "[ \"$*\" = \"call --session --dest org.freedesktop.portal.Desktop --object-path "
      "/org/freedesktop/portal/desktop --method org.freedesktop.portal.Settings.Read org.freedesktop.appearance "
      "color-scheme\" ] || exit 9\nprintf '(<<uint32 1>>,)\\n'\nexit 3");
  EXPECT_EQ(query_portal_color_scheme(), "dark");
}

TEST_F(StubGdbus, AHungBusCountsAsNoAnswerAtTheTimeLimit) {
  // With exec, sleep takes over the shell's process, so no separate child is left holding the
  // output open.
  install("printf '(<<uint32 1>>,)\\n'\nexec sleep 30");
  // Had it waited for the stub to finish, the answer printed first would have counted.
  EXPECT_EQ(query_portal_color_scheme({.time_limit = std::chrono::milliseconds(300)}), std::nullopt);
}

// Nothing is installed here and PATH is cut down to the empty folder, so the system's own gdbus
// cannot be found either.
TEST_F(StubGdbus, AMissingProgramCountsAsNoAnswer) {
  ::setenv("PATH", bin_.c_str(), 1);
  EXPECT_EQ(query_portal_color_scheme(), std::nullopt);
}

}  // namespace
}  // namespace pelmor::window
