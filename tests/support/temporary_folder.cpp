#include "temporary_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "temporary_directory.h"

namespace pelmor::test {

TemporaryFolder::TemporaryFolder(const std::filesystem::path& base) {
  std::string pattern = ((base.empty() ? support::temporary_directory() : base) / "pelmor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder from %s\n", pattern.c_str());
    std::abort();
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace pelmor::test
