/*
 * Tests how a theme turns into CSS declarations and into the colour of a native window. The first
 * tests use definitions parsed from the built-in texts or filled in by hand, and one compares the
 * default fonts with the @font-face rules in the embedded style sheets. The fixture further down
 * writes theme files whose base colours differ from the built-in ones, so a result shows which
 * file it came from.
 */
#include "window/theme_css.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "asset_server.h"
#include "embedded_assets.h"
#include "support/white_space.h"
#include "temporary_folder.h"
#include "window/builtin_themes.h"

namespace pelmor::window {
namespace {

namespace fs = std::filesystem;

// Dereferences the result unchecked, so it is meant for the built-in texts, which have to parse.
ThemeDefinition builtin(std::string_view text) { return *read_theme_definition(text); }

TEST(ThemeCss, DeclarationsOfTheBuiltInLightTheme) {
  const std::string text = theme_declarations(builtin(builtin_light_theme_text));
  EXPECT_TRUE(
      text.starts_with("--font-ui:'Inter', sans-serif;--font-mono:'JetBrains Mono', monospace;"
                       "--font-weight-regular:400;--font-weight-medium:500;--font-weight-semibold:600;"
                       "--font-weight-bold:700;--bg:#eceff3;"))
      << text;
  EXPECT_TRUE(text.ends_with("--shadow-dialog:0 24px 60px rgba(31, 35, 40, 0.18);")) << text;
  // A semicolon closes each declaration, so this fixes their number at 39; a variable added to the
  // output has to be counted here.
  EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 39);
  // No blank may stand beside the colon: first_family and the searches for whole declarations
  // depend on this compact form.
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(text.find(" :"), std::string::npos);
  // The accent's text colour follows the accent declarations.
  EXPECT_NE(text.find("--focus-ring:rgba(43, 92, 196, 0.22);--text-on-accent:#ffffff;--green:"), std::string::npos);
}

TEST(ThemeCss, FontDefaultsAreReplacedOnlyWhenExactlyDefault) {
  ThemeDefinition theme = builtin(builtin_dark_theme_text);
  // Blanks around the word "default" do not matter but capitals do, so "Default" is taken for a
  // family name. Other values are passed on as written, as the blanks before 300 show.
  theme.font.ui_family = "  default ";
  theme.font.mono_family = "Default";
  theme.font.regular_weight = "  300";
  const std::string text = theme_declarations(theme);
  EXPECT_TRUE(text.starts_with("--font-ui:'Inter', sans-serif;--font-mono:Default;--font-weight-regular:  300;"))
      << text;
}

// The family names of the @font-face rules in the style sheets the pages are served.
std::set<std::string> embedded_font_families() {
  std::set<std::string> families;
  for (const auto& asset : context::embedded_assets()) {
    if (asset.mime_type != "text/css") continue;
    const auto sheet = context::decompress_asset(asset);
    // The fonts of a sheet that cannot be unpacked are then lacking from the set, and a default
    // family that needs them fails the test.
    if (!sheet) continue;
    for (auto at = sheet->find("@font-face"); at != std::string::npos; at = sheet->find("@font-face", at + 1)) {
      const auto rule_end = sheet->find('}', at);
      const auto name_at = sheet->find("font-family:", at);
      // The search does not stop at the end of the rule. A name found behind the closing brace
      // belongs to a later rule, so this rule counts as having none.
      if (name_at == std::string::npos || name_at > rule_end) continue;
      const auto value_at = name_at + std::string_view("font-family:").size();
      // The last declaration of a rule may lack its semicolon, so the brace ends a value too.
      std::string name = sheet->substr(value_at, sheet->find_first_of(";}", value_at) - value_at);
      // A sheet may put the name in either kind of quotes or in none; first_family returns it
      // bare, so the quotes have to go.
      std::erase_if(name, [](char c) { return c == '"' || c == '\''; });
      families.insert(std::string(support::trim_white_space(name)));
    }
  }
  return families;
}

// The first family of a declaration's value, as in "--font-ui:'Inter', sans-serif;".
std::string first_family(const std::string& declarations, std::string_view property) {
  const auto at = declarations.find(std::string(property) + ":'");
  if (at == std::string::npos) return {};
  // The 2 stands for the colon and the opening quote. "--font-ui" has 9 characters, so at the
  // start of the text the name begins at 11.
  const auto name_at = at + property.size() + 2;
  return declarations.substr(name_at, declarations.find('\'', name_at) - name_at);
}

// A font "default" must name a family the pages actually bundle, or the text falls back to
// whatever the system has.
TEST(ThemeCss, DefaultFamiliesAreTheEmbeddedFonts) {
  const std::set<std::string> embedded = embedded_font_families();
  const std::string text = theme_declarations(builtin(builtin_light_theme_text));
  for (const std::string_view property : {"--font-ui", "--font-mono"}) {
    const std::string family = first_family(text, property);
    EXPECT_FALSE(family.empty()) << property << " in " << text;
    EXPECT_TRUE(embedded.contains(family)) << property << " names " << family << ", not one of the embedded fonts";
  }
}

TEST(ThemeCss, WindowColourFromTheBaseOrTheFixedColourOfTheMode) {
  // The base is used when it is a # with six hex digits, whatever their case and the white space
  // around them: #AABBCC gives 170, 187, 204. The short form, the form with alpha, rgb() and bad
  // digits give the fixed colour of the mode, 0f1117 for dark and eceff3 for light. Alpha is 255
  // throughout.
  const struct {
    const char* mode;
    const char* base;
    WindowColour expected;
  } cases[] = {
      {"dark", "#AABBCC", {170, 187, 204, 255}},         {"light", " \t#0a0b0c\n", {10, 11, 12, 255}},
      {"light", "#abc", {0xec, 0xef, 0xf3, 255}},        {"light", "#aabbccdd", {0xec, 0xef, 0xf3, 255}},
      {"dark", "rgb(1, 2, 3)", {0x0f, 0x11, 0x17, 255}}, {"light", "rgba(1, 2, 3, 1)", {0xec, 0xef, 0xf3, 255}},
      {"dark", "#gg0000", {0x0f, 0x11, 0x17, 255}},
  };
  for (const auto& c : cases) {
    ThemeDefinition theme;
    theme.mode = c.mode;
    theme.background.base = c.base;
    EXPECT_EQ(theme_window_colour(theme), c.expected) << c.base;
  }
}

// The operations read the theme files at every call.
class ThemeCssFiles : public ::testing::Test {
 protected:
  // The load has to come first, as it makes the folder; a file stream would not, and the writes
  // would be lost without a word.
  void SetUp() override {
    folder_ = theme_folder(root_);
    load_or_create_theme_bundle(folder_);
    write_with_base("light.toml", builtin_light_theme_text, "#eceff3", "#010203");
    write_with_base("dark.toml", builtin_dark_theme_text, "#0f1117", "#f0f1f2");
  }

  // Changes the first occurrence of `from`, which must be there: replace throws for a position
  // past the end.
  void write_with_base(const char* file, std::string_view builtin, std::string_view from, std::string_view to) {
    std::string text(builtin);
    const auto at = text.find(from);
    text.replace(at, from.size(), to);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next load.
    std::ofstream(folder_.path / file) << text;
  }

  test::TemporaryFolder temporary_folder_;
  // Initialised from the member above, so the two have to stay in this order.
  const fs::path root_ = temporary_folder_.path();
  ThemeFolder folder_;
};

TEST_F(ThemeCssFiles, OnlyLightNamesTheLightTheme) {
  EXPECT_EQ(background_value_for_theme_name(folder_, "light"), "#010203");
  // An unknown name is not an error: whatever is not exactly "light" gets the dark theme, the
  // empty name included.
  for (const char* name : {"dark", "Light", "LIGHT", ""}) {
    EXPECT_EQ(background_value_for_theme_name(folder_, name), "#f0f1f2") << name;
    EXPECT_NE(css_variables_for_theme_name(folder_, name).find("--bg:#f0f1f2;"), std::string::npos) << name;
  }
}

TEST_F(ThemeCssFiles, ModeChoosesTheThemeOfTheWindowColour) {
  const WindowColour light{1, 2, 3, 255};
  const WindowColour dark{0xf0, 0xf1, 0xf2, 255};
  // The last argument tells whether the system is dark and counts for ThemeMode::system alone, so
  // light stays light here although it is true.
  EXPECT_EQ(background_colour_for_theme_mode(folder_, settings::ThemeMode::light, true), light);
  EXPECT_EQ(background_colour_for_theme_mode(folder_, settings::ThemeMode::dark, false), dark);
  EXPECT_EQ(background_colour_for_theme_mode(folder_, settings::ThemeMode::system, true), dark);
  EXPECT_EQ(background_colour_for_theme_mode(folder_, settings::ThemeMode::system, false), light);

  // A file with nothing but a mode lacks required fields, so the built-in colour 0f1117 comes back
  // and not the f0f1f2 written in SetUp. The warning is captured to keep it out of the test
  // output.
  std::ofstream(folder_.path / "dark.toml") << "mode = \"dark\"\n";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(background_colour_for_theme_mode(folder_, settings::ThemeMode::dark, false),
            (WindowColour{0x0f, 0x11, 0x17, 255}));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace pelmor::window
