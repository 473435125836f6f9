/*
 * Checks the text of the configuration template. It must read as exactly the default settings, and
 * its layout must stay regular, because the merge tests cut it into the same blocks at its blank
 * lines.
 */
#include "settings/config_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_toml.h"

namespace pelmor::settings {
namespace {

TEST(ConfigTemplate, ReadsAsExactlyTheDefaults) {
  const auto read = settings_read_toml(config_template());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, Settings{});
}

TEST(ConfigTemplate, IsThirtyNineCommentedBlocksHoldingEveryStoredKeyButRowStriping) {
  const std::string text = config_template();
  ASSERT_TRUE(text.ends_with("\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 148);

  // Starts with one empty block, so that the first line has somewhere to go and an empty last
  // block means two blank lines in a row.
  std::vector<std::vector<std::string>> blocks(1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      ASSERT_FALSE(blocks.back().empty()) << "two blank lines in a row";
      blocks.emplace_back();
      continue;
    }
    blocks.back().push_back(line);
  }
  ASSERT_EQ(blocks.size(), 39u);
  for (const auto& block : blocks) {
    ASSERT_TRUE(block.front().starts_with("# ")) << block.front();
    EXPECT_FALSE(block.back().starts_with("#")) << block.back();
  }

  // Cut before the AI table, so that a key of the same name in there cannot stand in for a root
  // key.
  const auto root_text = text.substr(0, text.find("[extensions.ai]"));
  const auto defaults = nlohmann::ordered_json::parse(support::write_json(Settings{}));
  for (const auto& [key, value] : defaults.items()) {
    if (key == "extensions") continue;
    // The very first key may have no newline before it. For the others the newline keeps a longer
    // key with the same ending from matching.
    const bool present = root_text.starts_with(key + " = ") || root_text.find("\n" + key + " = ") != std::string::npos;
    EXPECT_EQ(present, key != "rowStriping") << key;
  }
}

}  // namespace
}  // namespace pelmor::settings
