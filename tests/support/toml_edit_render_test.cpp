/*
 * Checks the text that TOML keys and values are written as. Two tests compare the render functions
 * with fixed strings, which pins down quoting, escapes and array layout. The third needs no
 * expected text: it parses what was rendered and compares the result with the value it started
 * from, using values that easily lose precision or need escapes.
 */
#include "toml_edit_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

// ASCII letters, digits, `-` and `_` may stand bare; other keys, the empty one included, are
// quoted. UTF-8 bytes are copied as they are, while quotes, backslashes, tabs and line breaks are
// escaped.
TEST(TomlRender, KeysAreBareOnlyWhenTheyCanBe) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"leftPaneWidth", "leftPaneWidth"},
      {"with-dash_and_9", "with-dash_and_9"},
      {"", "\"\""},
      {"a.b", "\"a.b\""},
      {"/home/me/my repo.git", "\"/home/me/my repo.git\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"tab\there\nnewline", "\"tab\\there\\nnewline\""},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(toml_render_key(key), expected) << key;
  // Each part is quoted by itself, so the dot in `/srv/repo.git` cannot be taken for a separator.
  EXPECT_EQ(toml_render_key_path({"extensions", "ai", "repositoryPolicies", "/srv/repo.git"}),
            "extensions.ai.repositoryPolicies.\"/srv/repo.git\"");
}

TEST(TomlRender, ValuesInTheFileStyle) {
  struct Case {
    std::string name;
    toml::table holder;  // the value under "v"
    std::string expected;
  };
  // A whole float keeps its `.0`, since a plain `1` would read back as an integer. Two strings are
  // put one per line, but stay on one line inside an inline table.
  const std::vector<Case> cases = {
      {"whole float", toml::table{{"v", 1.0}}, "1.0"},
      {"negative zero", toml::table{{"v", -0.0}}, "-0.0"},
      {"shortest fraction", toml::table{{"v", 0.1}}, "0.1"},
      {"large float", toml::table{{"v", 1e20}}, "1e+20"},
      {"small float", toml::table{{"v", 1.5e-7}}, "1.5e-07"},
      {"infinity", toml::table{{"v", -std::numeric_limits<double>::infinity()}}, "-inf"},
      {"not a number", toml::table{{"v", std::numeric_limits<double>::quiet_NaN()}}, "nan"},
      {"integer", toml::table{{"v", int64_t{-9223372036854775807 - 1}}}, "-9223372036854775808"},
      {"boolean", toml::table{{"v", true}}, "true"},
      {"string", toml::table{{"v", "a \"b\" \\ \x01 \x7F \xC3\xA9"}}, "\"a \\\"b\\\" \\\\ \\u0001 \\u007F \xC3\xA9\""},
      {"empty array", toml::table{{"v", toml::array{}}}, "[]"},
      {"one string", toml::table{{"v", toml::array{"*.lock"}}}, "[\"*.lock\"]"},
      {"two strings", toml::table{{"v", toml::array{"*.lock", "dist/**"}}}, "[\n    \"*.lock\",\n    \"dist/**\",\n]"},
      {"numbers", toml::table{{"v", toml::array{1, 2, 3}}}, "[1, 2, 3]"},
      {"empty table", toml::table{{"v", toml::table{}}}, "{}"},
      {"table", toml::table{{"v", toml::table{{"b", toml::array{"x", "y"}}, {"a b", 1}}}},
       "{ \"a b\" = 1, b = [\"x\", \"y\"] }"},
      {"date", toml::table{{"v", toml::date{1979, 5, 27}}}, "1979-05-27"},
      {"date and time", toml::table{{"v", toml::date_time{{1979, 5, 27}, {7, 32, 0}, toml::time_offset{-7, 0}}}},
       "1979-05-27T07:32:00-07:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_render_value(*c.holder.get("v")), c.expected) << c.name;
}

TEST(TomlRender, RenderedValuesReadBackExactly) {
  std::string every_control;
  // Covers 0x00 to 0x1F; the next line adds 0x7F and runs of both kinds of quotes.
  for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
  every_control += "\x7F\"\\'''\"\"\"";
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that literal is already
  // 9007199254740992 before it is rendered.
  const toml::table values{
      {"third", 1.0 / 3.0},
      {"sum", 0.1 + 0.2},
      {"denormal", std::numeric_limits<double>::denorm_min()},
      {"max", std::numeric_limits<double>::max()},
      {"lowest", std::numeric_limits<double>::lowest()},
      {"above_2_53", 9007199254740993.0},
      {"negative_zero", -0.0},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"controls", every_control},
      {"unicode", "\xF0\x9F\x98\x80 \xE2\x80\xA8 \xC3\xA9"},
      {"nanoseconds", toml::time{23, 59, 59, 999999999}},
      {"local", toml::date_time{{2024, 2, 29}, {0, 0, 0, 1000}}},
      {"nested", toml::array{toml::array{"a", "b"}, toml::table{{"k", toml::array{"c", "d"}}}}},
  };
  for (const auto& [key, value] : values) {
    const std::string text = "v = " + toml_render_value(value);
    SCOPED_TRACE(text);
    const toml::table read = toml::parse(text);
    // NaN is unequal to itself under ==, so the nan entry passes only because toml_values_equal
    // counts two NaNs as equal.
    EXPECT_TRUE(toml_values_equal(*read.get("v"), value)) << key.str();
  }
}

}  // namespace
}  // namespace pelmor::support
