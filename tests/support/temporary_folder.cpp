/*
 * Gives a test its own folder by passing the work to the support library, and ends the whole test
 * program when that fails, so that a constructed object has a real folder behind it.
 */
#include "temporary_folder.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "temporary_directory.h"

namespace pelmor::test {

namespace {

support::TemporaryFolder created_in(const std::filesystem::path& base) {
  const std::filesystem::path folder = base.empty() ? support::temporary_directory() : base;
  auto created = support::TemporaryFolder::create(folder, "pelmor-test-");
  if (!created) {
    std::fprintf(stderr, "cannot create a temporary folder in %s: %s\n", folder.c_str(),
                 created.error().message().c_str());
    std::abort();
  }
  return std::move(*created);
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::filesystem::path& base) : folder_(created_in(base)) {}

}  // namespace pelmor::test
