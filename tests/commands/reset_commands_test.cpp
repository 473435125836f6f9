/*
 * Checks that a reset request with an unknown mode is refused while its arguments are read, with
 * an error that lists the accepted modes and without starting git.
 */
#include "commands/reset_commands.h"

#include <gtest/gtest.h>

#include "repository_history_fixture.h"

namespace pelmor::commands {
namespace {

class ResetCommands : public test::RepositoryHistoryTest {
 protected:
  ResetCommands() { register_reset_commands(harness.registry); }
};

TEST_F(ResetCommands, AnUnknownModeFailsInDecodingAndStartsNoGit) {
  expect_refused_in_decoding({
      {"reset",
       {{"request", request({{"target", "HEAD"}, {"mode", "keep"}})}},
       "invalid args `request` for command `reset`: unknown variant `keep`, expected one of `soft`, `mixed`, `hard`"},
  });
}

}  // namespace
}  // namespace pelmor::commands
