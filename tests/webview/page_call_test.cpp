// What a page's message to the "ipc" handler becomes, read from real script values: every message
// that names ids to answer on gets its answer, a refusal when its command name or arguments are not
// text, so that no promise of the page waits for ever.
#include "webview/page_call.h"

#include <gtest/gtest.h>

#include <string>

#include "webview/gobject_ptr.h"

namespace pelmor::webview {
namespace {

std::optional<PageCall> call_of(const std::string& script) {
  GObjectPtr<JSCContext> context(jsc_context_new());
  GObjectPtr<JSCValue> value(jsc_context_evaluate(context.get(), script.c_str(), -1));
  return read_page_call(value.get());
}

TEST(PageCall, AMessageWithIdsIsAnsweredWhateverElseItHolds) {
  const auto whole = call_of(R"(({cmd: "get_remotes", callback: 3, error: 4, payload: "{\"repoPath\":\"/r\"}"}))");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->command, "get_remotes");
  EXPECT_EQ(whole->callback, 3u);
  EXPECT_EQ(whole->error, 4u);
  EXPECT_EQ(whole->payload_json, R"({"repoPath":"/r"})");
  EXPECT_FALSE(whole->refusal);

  const struct {
    std::string script;
    std::string refusal;
  } malformed[] = {
      {R"(({cmd: 7, callback: 1, error: 2, payload: "{}"}))", "the command name is not text"},
      {R"(({callback: 1, error: 2, payload: "{}"}))", "the command name is not text"},
      {R"(({cmd: ["x"], callback: 1, error: 2}))", "the command name is not text"},
      {R"(({cmd: "get_remotes", callback: 1, error: 2}))", "the arguments are not JSON text"},
      {R"(({cmd: "get_remotes", callback: 1, error: 2, payload: {repoPath: "/r"}}))",
       "the arguments are not JSON text"},
      {R"(({cmd: "get_remotes", callback: 1, error: 2, payload: 5}))", "the arguments are not JSON text"},
      {R"(({cmd: "get_remotes", callback: 1, error: 2, payload: null}))", "the arguments are not JSON text"},
  };
  for (const auto& c : malformed) {
    const auto call = call_of(c.script);
    ASSERT_TRUE(call) << c.script;
    EXPECT_EQ(call->error, 2u) << c.script;
    ASSERT_TRUE(call->refusal) << c.script;
    EXPECT_TRUE(call->refusal->ends_with(c.refusal)) << *call->refusal;
  }
}

TEST(PageCall, AMessageWithoutIdsToAnswerOnIsNone) {
  for (const std::string script :
       {R"("get_remotes")", "5", "null", R"(({cmd: "x", payload: "{}"}))",
        R"(({cmd: "x", callback: 1, payload: "{}"}))", R"(({cmd: "x", callback: -1, error: 2, payload: "{}"}))",
        R"(({cmd: "x", callback: 1.5, error: 2, payload: "{}"}))",
        R"(({cmd: "x", callback: "1", error: 2, payload: "{}"}))"}) {
    EXPECT_FALSE(call_of(script)) << script;
  }
}

}  // namespace
}  // namespace pelmor::webview
