/*
 * Puts one table of plugin and command pairs to each label from window_labels(), then tries labels
 * that must get nothing.
 */
#include "permissions.h"

#include <gtest/gtest.h>

namespace pelmor::context {
namespace {

TEST(Permissions, EveryApplicationWindowGetsTheSameGrantsAndNoOtherWindowAny) {
  // Grants go by the exact pair: a plugin with one granted command still has others refused, and
  // Event is not event.
  const struct {
    std::string_view plugin, command;
    bool granted;
  } cases[] = {
      {"event", "emit", true},       {"event", "emit_to", true},
      {"dialog", "open", true},      {"dialog", "message", true},
      {"opener", "open_url", true},  {"opener", "open_path", true},
      {"window", "set_title", true}, {"updater", "check", true},
      {"os", "platform", true},      {"opener", "reveal_item_in_dir", false},
      {"os", "hostname", false},     {"window", "set_size", false},
      {"shell", "execute", false},   {"event", "", false},
      {"", "emit", false},           {"Event", "emit", false},
  };
  for (auto label : window_labels()) {
    for (const auto& c : cases) {
      EXPECT_EQ(plugin_command_allowed(c.plugin, c.command, label), c.granted)
          << label << " " << c.plugin << "|" << c.command;
    }
  }
  // An empty label list would let the loop above pass without checking anything, so the size is
  // pinned too.
  EXPECT_EQ(window_labels().size(), 6u);
  for (std::string_view label : {"intruder", "Main", "", "main "}) {
    EXPECT_FALSE(plugin_command_allowed("event", "emit", label)) << label;
  }
}

}  // namespace
}  // namespace pelmor::context
