#pragma once
// A folder of a test's own, removed with all it holds when the test is done with it.

#include <filesystem>

#include "temporary_files.h"

namespace pelmor::test {

class TemporaryFolder {
 public:
  // Creates a new, empty folder inside `base` (by default the system's temporary folder). Aborts
  // the test program when it cannot: no test can run without it.
  explicit TemporaryFolder(const std::filesystem::path& base = {});
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  support::TemporaryFolder folder_;
};

}  // namespace pelmor::test
