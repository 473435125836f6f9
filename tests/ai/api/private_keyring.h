#pragma once
// What the tests that run on a private keyring (with_private_keyring.sh) or on a missing bus share:
// whether the script set them up, and the keyring's entries as another tool sees them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/process_runner.h"

namespace pelmor::test {

// Whether the variable is set to "1": PELMOR_TEST_PRIVATE_KEYRING by with_private_keyring.sh,
// PELMOR_TEST_NO_KEYRING by the tests that run where no bus is.
inline bool environment_says(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

// What secret-tool finds under the account of the AI service, or "".
inline std::string keyring_secret(const std::string& account) {
  auto run =
      support::run_process({.argv = {"secret-tool", "lookup", "service", "com.dovek.pelmor.ai", "account", account}});
  EXPECT_TRUE(run.has_value());
  return run ? run->stdout_bytes : "";
}

// Stores a secret under the account of the AI service as another tool would.
inline void plant_keyring_secret(const std::string& account, const std::string& secret) {
  auto run = support::run_process(
      {.argv = {"secret-tool", "store", "--label=planted", "service", "com.dovek.pelmor.ai", "account", account},
       .stdin_bytes = secret});
  ASSERT_TRUE(run && run->succeeded()) << (run ? run->stderr_bytes : run.error().message);
}

}  // namespace pelmor::test
