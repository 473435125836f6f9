/*
 * Tests which folder temporary_directory() picks from the environment. The fixture clears four
 * variables before each test and restores them afterwards, because the environment belongs to the
 * whole process and would leak into later tests. Each test then sets TMPDIR alone and compares the
 * result.
 */
#include "temporary_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

// The variables the system's look-up reads, cleared for one test and put back after it.
class TemporaryVariables : public ::testing::Test {
 protected:
  static constexpr std::array<const char*, 4> names = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

  void SetUp() override {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // An unset variable is stored as nullopt, apart from one set to an empty string, so that
      // TearDown can unset the former and restore the latter.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Relies on SetUp having pushed one entry per name in the same order.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
  }

  std::vector<std::optional<std::string>> saved_;
};

TEST_F(TemporaryVariables, AFolderNamedByTheVariableIsUsed) {
  const test::TemporaryFolder folder;
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  EXPECT_EQ(temporary_directory(), folder.path());
}

TEST_F(TemporaryVariables, ANameThatIsNoFolderFallsBackToTmp) {
  const test::TemporaryFolder folder;
  std::ofstream(folder.path() / "file") << "x";
  // One path does not exist, the other is a regular file; TMPDIR naming either must give /tmp,
  // just as an unset TMPDIR does below.
  for (const fs::path& stale : {folder.path() / "missing", folder.path() / "file"}) {
    ::setenv("TMPDIR", stale.c_str(), 1);
    EXPECT_EQ(temporary_directory(), fs::path("/tmp")) << stale;
  }
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temporary_directory(), fs::path("/tmp"));
}

}  // namespace
}  // namespace pelmor::support
