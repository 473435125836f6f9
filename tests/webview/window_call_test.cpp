/*
 * Checks how a command name, its JSON arguments and the label of the calling window become a
 * window call. The result has two layers: the outer one is empty for a name that is no window
 * command, and the inner one holds either the call or the error for bad arguments.
 */
#include "webview/window_call.h"

#include <gtest/gtest.h>

namespace pelmor::webview {
namespace {

using nlohmann::json;

TEST(WindowCall, ActsOnTheNamedWindowElseTheCallingOne) {
  const auto own = read_window_call("close", json::object(), "settings");
  // Tests both layers, as the lines below dereference them both.
  ASSERT_TRUE(own && *own);
  EXPECT_EQ((*own)->command, WindowCommand::close);
  EXPECT_EQ((*own)->label, "settings");

  // The label in the arguments wins over the caller: settings asks, main is the target.
  const auto named = read_window_call("is_focused", {{"label", "main"}}, "settings");
  ASSERT_TRUE(named && *named);
  EXPECT_EQ((*named)->command, WindowCommand::is_focused);
  EXPECT_EQ((*named)->label, "main");

  const auto title = read_window_call("set_title", {{"label", "about"}, {"value", "About Pelmor"}}, "about");
  ASSERT_TRUE(title && *title);
  EXPECT_EQ((*title)->title, "About Pelmor");
}

TEST(WindowCall, OtherCommandsAreNotWindowCallsAndMalformedArgumentsAreRefused) {
  EXPECT_FALSE(read_window_call("maximize", json::object(), "main").has_value());
  EXPECT_FALSE(read_window_call("", json::object(), "main").has_value());

  const struct {
    std::string_view command;
    json payload;
    // The label may be left out but must be text when given, while set_title cannot do without a
    // text value; the number 3 is not converted.
    std::string_view key;
  } cases[] = {
      {"set_title", {{"label", "main"}}, "value"},
      {"set_title", {{"value", 3}}, "value"},
      {"close", {{"label", 1}}, "label"},
  };
  for (const auto& c : cases) {
    const auto call = read_window_call(c.command, c.payload, "main");
    ASSERT_TRUE(call.has_value()) << c.payload.dump();
    ASSERT_FALSE(call->has_value()) << c.payload.dump();
    EXPECT_NE(call->error().find("`" + std::string(c.key) + "`"), std::string::npos) << call->error();
  }
}

}  // namespace
}  // namespace pelmor::webview
