/*
 * Covers the checks on single theme values (colours, font families, font weights, shadows) and
 * then the validation of a whole theme, which ties them together. The first two tests are tables
 * of accepted and refused texts. The last one takes the built-in light theme, breaks and repairs
 * its fields step by step, and expects the error to name one value at a time.
 */
#include "window/theme_values.h"

#include <gtest/gtest.h>

#include "window/builtin_themes.h"

namespace pelmor::window {
namespace {

struct Case {
  const char* value;
  bool accepted;
};

// Hex colours take 3, 6 or 8 digits, so "#abcd" is refused, and surrounding white space is
// ignored, the no-break space included. Function names must be lower case with the bracket
// directly after them. Channels are whole numbers from 0 to 255, where a plus sign and leading
// zeros are fine: "+02" counts as 2. Alpha must be a finite number from 0 to 1; exponents are
// allowed, so 1e-1 passes while 1e400 doesn't.
TEST(ThemeValues, Colours) {
  const Case cases[] = {
      {"#abc", true},
      {"#A1b2C3", true},
      {"#a1b2c3d4", true},
      {" \u00a0#0f1117\n", true},
      {"#abcd", false},
      {"#abcde", false},
      {"#abcdef0", false},
      {"#abcdef012", false},
      {"#abg", false},
      {"rgb( 1 , +02, 003 )", true},
      {"rgba(0,0,0,.5)", true},
      {"rgba(0,0,0,1)", true},
      {"rgba(0,0,0,1e-1)", true},
      {"rgba(0,0,0,-0)", true},
      {"rgba(255, 255, 255, 0.03)", true},
      {"RGB(1,2,3)", false},
      {"rgb (1,2,3)", false},
      {"rgb(256,0,0)", false},
      {"rgb(-1,0,0)", false},
      {"rgb(1,2,3,)", false},
      {"rgb(1,2)", false},
      {"rgba(1,2,3)", false},
      {"rgb(1,2,3,0.5)", false},
      {"rgba(0,0,0,1.01)", false},
      {"rgba(0,0,0,50%)", false},
      {"rgba(0,0,0,inf)", false},
      {"rgba(0,0,0,nan)", false},
      {"rgba(0,0,0,1e400)", false},
      {"rgba(0,0,0,.)", false},
      {"rgb(1.5,0,0)", false},
      {"rgb(+,0,0)", false},
      {"red", false},
      {"hsl(0,0%,0%)", false},
      {"rgb()", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_theme_colour(c.value), c.accepted) << c.value;
}

TEST(ThemeValues, FontFamiliesWeightsAndShadows) {
  const Case families[] = {{"default", true},   {"'Inter', \"Noto Sans\", sans-serif", true},
                           {"My_Font-2", true}, {"a;b", false},
                           {"x(1)", false},     {"wow!", false},
                           {"   ", false},      {"", false},
                           {"Ünicode", false},  {"url(x)", false}};
  for (const auto& c : families) EXPECT_EQ(is_font_family(c.value), c.accepted) << c.value;

  // Numeric weights go in hundreds from 100 to 900 and are read as numbers, so "+0900" passes as
  // 900 while "450" and "1000" fail. The keywords are case-sensitive.
  const Case weights[] = {{"default", true}, {"normal", true}, {"bold", true},     {"100", true}, {"+0900", true},
                          {" 400 ", true},   {"450", false},   {"1000", false},    {"0", false},  {"-400", false},
                          {"+", false},      {"Bold", false},  {"lighter", false}, {"", false}};
  for (const auto& c : weights) EXPECT_EQ(is_font_weight(c.value), c.accepted) << c.value;

  const Case shadows[] = {{"none", true},
                          {"0 8px 32px rgba(0, 0, 0, 0.45)", true},
                          {"inset 0 0 1px #fff", true},
                          {"0 0 2px var(--accent)", true},
                          {"0 0 1px red; x", false},
                          {"{}", false},
                          {"'x'", false},
                          {"\"x\"", false},
                          {"", false},
                          {"0 0 1px @x", false}};
  for (const auto& c : shadows) EXPECT_EQ(is_css_shadow(c.value), c.accepted) << c.value;
}

TEST(ThemeValues, ValidationNamesTheFirstRefusedValueAsWritten) {
  auto theme = *read_theme_definition(builtin_light_theme_text);
  EXPECT_TRUE(validate_theme(theme, "light"));
  EXPECT_EQ(validate_theme(theme, "dark").error(), "Theme mode must be dark");

  // Two bad colours: the one that comes first in validation order is named, spaces and all.
  theme.diff.del_text = "nope";
  theme.border.subtle = " #12 ";
  EXPECT_EQ(validate_theme(theme, "light").error(), "Invalid colour value:  #12 ");
  // Both colours are repaired first, because only one refused value is reported per call. The
  // shadow is then broken before the weight, yet the weight is named first: the order of
  // validation counts, not that of assignment.
  theme.border.subtle = "#123";
  theme.diff.del_text = "#123";
  theme.shadow.popover = "a;b";
  theme.font.bold_weight = "heavy";
  EXPECT_EQ(validate_theme(theme, "light").error(), "Invalid font weight value: heavy");
  theme.font.bold_weight = "700";
  EXPECT_EQ(validate_theme(theme, "light").error(), "Invalid shadow value: a;b");
}

}  // namespace
}  // namespace pelmor::window
