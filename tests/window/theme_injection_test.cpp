/*
 * Pins down how theme values become part of a script: the escaping for a double-quoted string, the
 * text form of a scale, and the finished script that carries such values. The last test passes in
 * quotes, line breaks and even placeholder names, so a missed escape or a second substitution pass
 * over inserted text shows up.
 */
#include "window/theme_injection.h"

#include <gtest/gtest.h>

namespace pelmor::window {
namespace {

TEST(ThemeInjection, EscapesForADoubleQuotedScriptString) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"--a:1;", "--a:1;"},
      {"--font-ui:\"My Font\", 'x';", "--font-ui:\\\"My Font\\\", 'x';"},
      {"a\\\"b", "a\\\\\\\"b"},  // backslashes first: \" becomes \\\"
      {"\n#fff\r", "\\n#fff\\r"},
      {"x\u2028y\u2029", "x\\u2028y\\u2029"},
      {"é", "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_script_string(c.text), c.escaped) << c.text;
}

// A scale that isn't offered isn't rounded to a neighbour: 1.15 lies between 1.1 and 1.2 yet gives
// "1".
TEST(ThemeInjection, TextScaleIsOneOfTheOfferedScalesElseOne) {
  const struct {
    double scale;
    const char* text;
  } cases[] = {{0.9, "0.9"}, {1.0, "1"}, {1.1, "1.1"}, {1.2, "1.2"}, {1.3, "1.3"},
               {1.15, "1"},  {0.0, "1"}, {2.0, "1"},   {-1.1, "1"}};
  for (const auto& c : cases) EXPECT_EQ(text_scale_text(c.scale), c.text) << c.scale;
}

TEST(ThemeInjection, EveryValueLandsEscapedInItsStringAndNowhereElse) {
  const std::string script = initial_theme_injection_script("light", "--font-ui:__PELMOR_TEXT_SCALE__\";--x:\n;",
                                                            "--bg:__PELMOR_DARK_THEME_CSS__;", 1.1, "#fff\"", "\\#000");
  // The names searched for here don't occur in the arguments. __PELMOR_TEXT_SCALE__ and
  // __PELMOR_DARK_THEME_CSS__ do, so those must survive as plain text in the result.
  EXPECT_EQ(script.find("__PELMOR_SYSTEM_THEME__"), std::string::npos);
  EXPECT_EQ(script.find("__PELMOR_LIGHT_THEME_CSS__"), std::string::npos);
  EXPECT_EQ(script.find("__PELMOR_DARK_BACKGROUND__"), std::string::npos);
  EXPECT_NE(script.find("var systemTheme = \"light\";"), std::string::npos);
  // The declarations of the theme the script picks, the dark ones for "dark".
  EXPECT_NE(script.find("(theme === \"dark\" ? \"--bg:__PELMOR_DARK_THEME_CSS__;\" : "
                        "\"--font-ui:__PELMOR_TEXT_SCALE__\\\";--x:\\n;\").split(\";\")"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("\"\\\\#000\" : \"#fff\\\"\""), std::string::npos) << script;
  EXPECT_NE(script.find("setProperty(\"--text-scale\", \"1.1\")"), std::string::npos);
  EXPECT_NE(script.find("\"pelmor.themeMode\""), std::string::npos);
  EXPECT_NE(script.find("[data-allow-native-context-menu=\"true\"]"), std::string::npos);
}

}  // namespace
}  // namespace pelmor::window
