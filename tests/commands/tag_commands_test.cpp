/*
 * Pushes a tag past a pre-push hook that always refuses, first with hooks on and then with hooks
 * skipped. Both calls send the same request and differ only in skipHooks, so that flag alone
 * decides between a rejection and a push.
 */
#include "commands/tag_commands.h"

#include <gtest/gtest.h>

#include "reference_commands_fixture.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

class TagCommands : public test::ReferenceCommandsTest {
 protected:
  TagCommands() { register_tag_commands(harness.registry); }
};

TEST_F(TagCommands, ARefusingPrePushHookIsARepliedRejectionAndSkippingHooksPushes) {
  fixture.git(repo, {"tag", "v1"});
  hook("pre-push", "echo refused >&2\nexit 1");
  const json payload = {{"request", request({{"remote", "origin"}, {"tagName", "v1"}})},
                        {"onProgress", "__CHANNEL__:5"}};
  json refused_payload = payload;
  refused_payload["skipHooks"] = false;
  const auto refused = harness.call("push_tag", refused_payload);
  ASSERT_TRUE(refused.ok) << refused.json;
  EXPECT_EQ(json::parse(refused.json).at("status"), "hookRejected");
  EXPECT_EQ(json::parse(refused.json).at("bypassSupported"), true);
  // The remote's own refs are read, since the ok answer alone does not show that the tag was held
  // back.
  EXPECT_EQ(remote_refs(), "refs/heads/main\n");
  json skipping = payload;
  skipping["skipHooks"] = true;
  const auto pushed = harness.call("push_tag", skipping);
  ASSERT_TRUE(pushed.ok) << pushed.json;
  EXPECT_EQ(json::parse(pushed.json).at("result").at("message"), "Pushed tag 'v1' to 'origin'");
  EXPECT_EQ(remote_refs(), "refs/heads/main\nrefs/tags/v1\n");
}

}  // namespace
}  // namespace pelmor::commands
