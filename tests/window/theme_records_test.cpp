/*
 * Exercises the reading of a TOML theme text into a theme record, and the wording of the error
 * when its structure is wrong. Most tests start from a complete document, swap one group and read
 * the joined text, so the outcome can be traced to that group. Groups may be written as keyed
 * tables or as positional arrays, and the two forms report absent tokens differently. Reading
 * looks at structure only; whether a value is a usable colour, weight or shadow isn't decided
 * here.
 */
#include "window/theme_records.h"

#include <gtest/gtest.h>

#include <string>

#include "window/builtin_themes.h"

namespace pelmor::window {
namespace {

// A complete theme document whose groups can be swapped one at a time.
struct Document {
  std::string top = "name = \"T\"\nmode = \"dark\"\n";
  std::string font;  // absent unless set
  // The two row tokens are left out on purpose, so that the default document also shows their
  // fallback values.
  std::string background =
      "background = { base = \"#000000\", surface = \"#111111\", elevated = \"#222222\", hover = \"#333333\", "
      "subtle = \"#444444\" }\n";
  std::string border = "border = { default = \"#555555\", subtle = \"#666666\" }\n";
  // Tokens such as "#1" here and "g" below needn't be real colours, because reading accepts any
  // string.
  std::string text =
      "text = { primary = \"#1\", secondaryStrong = \"#2\", secondary = \"#3\", muted = \"#4\", onAccent = \"#5\" }\n";
  std::string accent =
      "accent = { default = \"#a\", hover = \"#b\", dim = \"#c\", selectionBg = \"#d\", selectionBorder = \"#e\", "
      "focusRing = \"#f\" }\n";
  std::string semantic =
      "semantic = { green = \"g\", greenDim = \"gd\", red = \"r\", redDim = \"rd\", yellow = \"y\" }\n";
  std::string diff =
      "diff = { addBg = \"1\", addText = \"2\", addBorder = \"3\", delBg = \"4\", delText = \"5\", delBorder = \"6\" "
      "}\n";
  std::string shadow = "shadow = [\"p\", \"d\"]\n";

  // Each part ends in a newline, so the parts join into separate TOML lines. The groups are inline
  // values; a replacement that opens a [table] header would pull the groups after it into that
  // table.
  std::string str() const { return top + font + background + border + text + accent + semantic + diff + shadow; }
};

TEST(ThemeRecords, MissingGroupsAndRowTokensTakeTheirDefaults) {
  const auto theme = read_theme_definition(Document{}.str());
  // GoogleTest evaluates the streamed text only when the check fails, so error() isn't called on a
  // theme that was read.
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->font.ui_family, "default");
  EXPECT_EQ(theme->font.bold_weight, "default");
  EXPECT_EQ(theme->background.row_alternate, "rgba(255, 255, 255, 0.03)");
  EXPECT_EQ(theme->background.row_alternate_strong, "rgba(255, 255, 255, 0.06)");
  EXPECT_EQ(theme->shadow.popover, "p");
  EXPECT_EQ(theme->shadow.dialog, "d");
}

TEST(ThemeRecords, ValuesAreKeptExactlyAsWritten) {
  Document document;
  // An empty name and an upper-case mode both read without error; neither is normalised or refused
  // at this stage.
  document.top = "name = \"\"\nmode = \"LIGHT\"\n";
  document.border = "border = { default = \"  #555555 \\n\", subtle = \"x\" }\n";
  const auto theme = read_theme_definition(document.str());
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->name, "");
  EXPECT_EQ(theme->mode, "LIGHT");
  // The TOML escape \n has become a real line break, while the spaces around the colour are still
  // there: nothing is trimmed.
  EXPECT_EQ(theme->border.default_colour, "  #555555 \n");
}

// Shows how the form of a group decides the message. A keyed group names its first absent field,
// whereas an array that is too short reports its length: border with one element gives "invalid
// length 1". Surplus keys and surplus array elements are ignored, and a background of five texts
// reads because its last two tokens have defaults. A date-time isn't refused for its type but for
// the first field it lacks.
TEST(ThemeRecords, StructureFaultsAreReportedOneAtATimeInDeclarationOrder) {
  const struct {
    const char* what;
    // A pointer to member lets each row pick the one part of the document it replaces.
    std::string Document::* group;
    std::string replacement;
    std::string message;  // empty: the document reads
  } cases[] = {
      {"font group without one key", &Document::font,
       "font = { uiFamily = \"a\", monoFamily = \"b\", regularWeight = \"c\", mediumWeight = \"d\", "
       "semiboldWeight = \"e\" }\n",
       "missing field `boldWeight`"},
      {"background without hover", &Document::background,
       "background = { base = \"1\", surface = \"2\", elevated = \"3\", subtle = \"5\" }\n", "missing field `hover`"},
      {"mode and background both missing", &Document::top, "name = \"T\"\n", "missing field `mode`"},
      {"a key in another letter case is no key", &Document::top, "Name = \"T\"\nmode = \"dark\"\n",
       "missing field `name`"},
      {"extra keys and groups are skipped", &Document::font,
       "extra = { a = 1 }\nfont = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"surplus\"]\n", ""},
      {"border as a one-element array", &Document::border, "border = [\"#555555\"]\n",
       "invalid length 1, expected struct BorderTokens with 2 elements"},
      {"background as five texts", &Document::background, "background = [\"1\", \"2\", \"3\", \"4\", \"5\"]\n", ""},
      {"a token as an integer", &Document::semantic,
       "semantic = { green = \"g\", greenDim = \"gd\", red = 255, redDim = \"rd\", yellow = \"y\" }\n",
       "invalid type: integer `255`, expected a string"},
      {"a group as one text", &Document::shadow, "shadow = \"none\"\n",
       "invalid type: string \"none\", expected struct ShadowTokens"},
      {"a group as a date-time", &Document::shadow, "shadow = 1979-05-27T07:32:00Z\n", "missing field `popover`"},
      {"a missing group", &Document::diff, "", "missing field `diff`"},
  };
  for (const auto& c : cases) {
    Document document;
    document.*c.group = c.replacement;
    const auto theme = read_theme_definition(document.str());
    if (c.message.empty()) {
      EXPECT_TRUE(theme) << c.what << ": " << theme.error();
    } else {
      // error() may only be asked for once the read is known to have failed, hence ASSERT. A
      // failure here leaves the whole test, so the later rows don't run.
      ASSERT_FALSE(theme) << c.what;
      // Only the start is compared, since the error may go on with the key and line where the
      // fault was found.
      EXPECT_TRUE(theme.error().starts_with(c.message)) << c.what << ": " << theme.error();
    }
  }
}

// The parser keeps a table's entries sorted by key; the fault named must be the first one a
// reader of the file meets, while absent fields are still looked for in declaration order.
TEST(ThemeRecords, TheFirstFaultInTheDocumentIsTheOneReported) {
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"two tokens of one inline table",
       "semantic = { yellow = 1, green = 2, greenDim = \"gd\", red = \"r\", redDim = \"rd\" }\n",
       "invalid type: integer `1`, expected a string for key `semantic.yellow` at line 3"},
      {"two groups, the later one first by key", "shadow = \"none\"\naccent = 5\n",
       "invalid type: string \"none\", expected struct ShadowTokens for key `shadow` at line 3"},
      {"two standard tables", "[text]\nprimary = 1\n[border]\ndefault = 2\n",
       "invalid type: integer `1`, expected a string for key `text.primary` at line 4"},
      {"absent tokens of a table written in another order", "semantic = { yellow = \"y\", red = \"r\" }\n",
       "missing field `green`"},
  };
  for (const auto& c : cases) {
    Document document;
    document.semantic = "";
    document.shadow = "";
    document.accent = "";
    document.text = "";
    document.border = "";
    const auto theme = read_theme_definition(document.top + c.text);
    ASSERT_FALSE(theme) << c.what;
    EXPECT_TRUE(theme.error().starts_with(c.message)) << c.what << ": " << theme.error();
  }
}

TEST(ThemeRecords, PositionalGroupsFillTheirFieldsInOrder) {
  Document document;
  // Six elements reach as far as row_alternate, the sixth field, and leave only
  // row_alternate_strong to its default.
  document.background = "background = [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\"]\n";
  const auto theme = read_theme_definition(document.str());
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->background.subtle, "5");
  EXPECT_EQ(theme->background.row_alternate, "6");
  EXPECT_EQ(theme->background.row_alternate_strong, "rgba(255, 255, 255, 0.06)");
}

TEST(ThemeRecords, BuiltInTextsRead) {
  for (const auto text : {builtin_light_theme_text, builtin_dark_theme_text}) {
    const auto theme = read_theme_definition(text);
    ASSERT_TRUE(theme) << theme.error();
    EXPECT_NE(theme->background.row_alternate, "rgba(255, 255, 255, 0.03)");  // written, not defaulted
  }
}

}  // namespace
}  // namespace pelmor::window
