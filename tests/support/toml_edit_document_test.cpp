/*
 * Checks how TOML text is split into statements that carry byte offsets, paths and the table they
 * stand in. Each test parses text with toml_document_parse; slice then turns offsets back into
 * text to compare with what was written. One test runs over the fixture files in
 * PELMOR_TOML_FIXTURES and compares values with those toml++ reads, the others use short texts of
 * their own. Those also fix the position reported for invalid text and the order in which keys are
 * listed.
 */
#include "toml_edit_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;
using Kind = TomlStatementKind;

std::string read_file(const fs::path& path) {
  // Binary mode keeps line endings as they are stored, which a byte-for-byte comparison depends
  // on.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(PELMOR_TOML_FIXTURES)) {
    if (entry.path().extension() == ".toml") paths.push_back(entry.path());
  }
  // A directory iterator promises no order, so sorting makes the runs repeatable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string_view slice(const std::string& text, std::size_t begin, std::size_t end) {
  return std::string_view(text).substr(begin, end - begin);
}

TEST(TomlDocument, CorpusRoundTripsByteForByteWithEveryValueWhereItIsWritten) {
  const auto paths = fixtures();
  // With an empty fixture folder the loop below would pass without checking anything.
  ASSERT_GE(paths.size(), 6U);
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = read_file(path);
    auto document = toml_document_parse(text);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->text, text);

    // The statements cover the text in order, without gaps or overlaps.
    std::string joined;
    std::size_t at = 0;
    for (const TomlStatement& statement : document->statements) {
      EXPECT_EQ(statement.begin, at);
      EXPECT_GT(statement.end, statement.begin);
      joined += slice(text, statement.begin, statement.end);
      at = statement.end;
    }
    // The loop alone would not notice text left over after the last statement; comparing the
    // joined pieces does.
    EXPECT_EQ(joined, text);

    // Each value's span, read on its own, is the value toml++ holds at the statement's path.
    for (const TomlStatement& statement : document->statements) {
      // Inside an element of an array of tables a path such as arr.x does not say which element is
      // meant, so a lookup by path has no single value to compare.
      if (statement.kind != Kind::key_value || statement.in_array_element) continue;
      const std::string value_text(slice(text, statement.value_begin, statement.value_end));
      SCOPED_TRACE(value_text);
      const toml::node* expected = toml_document_find(*document, statement.path);
      ASSERT_NE(expected, nullptr);
      // A TOML document cannot be a bare value, so the span is read as the value of a key `v`.
      const toml::table alone = toml::parse("v = " + value_text);
      EXPECT_TRUE(toml_values_equal(*alone.get("v"), *expected));
    }
  }
}

TEST(TomlDocument, StatementsKnowTheirTableAndWhetherAPathReachesThem) {
  const std::string text =
      "# top\n"
      "a = 1\n"
      "\n"
      "[t]\n"
      "b . 'c' = 2 # dotted\n"
      "[[arr]]\n"
      "x = \"\"\"\n"
      "y = 3\n"
      "\"\"\"\n"
      "[arr.sub]\n"
      "[\"q.k\"]\n";
  auto document = toml_document_parse(text);
  ASSERT_TRUE(document) << document.error();
  struct Expected {
    Kind kind;
    TomlPath path;
    // Index of the header the statement stands under, or nullopt above the first header. A header
    // counts as its own table: [t] is statement 3 and has table 3.
    std::optional<std::size_t> table;
    // True for what lies inside an element, such as x or [arr.sub], but false for the [[arr]] line
    // itself.
    bool in_array_element;
    std::string_view line;
  };
  // The multi-line string contains `y = 3`, which has to stay part of the value of x and not
  // become a statement.
  const std::vector<Expected> expected = {
      {Kind::comment, {}, std::nullopt, false, "# top\n"},
      {Kind::key_value, {"a"}, std::nullopt, false, "a = 1\n"},
      {Kind::blank, {}, std::nullopt, false, "\n"},
      {Kind::table_header, {"t"}, 3, false, "[t]\n"},
      {Kind::key_value, {"t", "b", "c"}, 3, false, "b . 'c' = 2 # dotted\n"},
      {Kind::array_header, {"arr"}, 5, false, "[[arr]]\n"},
      {Kind::key_value, {"arr", "x"}, 5, true, "x = \"\"\"\ny = 3\n\"\"\"\n"},
      {Kind::table_header, {"arr", "sub"}, 7, true, "[arr.sub]\n"},
      {Kind::table_header, {"q.k"}, 8, false, "[\"q.k\"]\n"},
  };
  ASSERT_EQ(document->statements.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const TomlStatement& statement = document->statements[i];
    EXPECT_EQ(statement.kind, expected[i].kind);
    EXPECT_EQ(statement.path, expected[i].path);
    EXPECT_EQ(statement.table, expected[i].table);
    EXPECT_EQ(statement.in_array_element, expected[i].in_array_element);
    EXPECT_EQ(slice(text, statement.begin, statement.end), expected[i].line);
  }
  const TomlStatement& dotted = document->statements[4];
  // `key` holds just the parts written on the line, b and c, while `path` puts the table's name in
  // front: t, b, c.
  EXPECT_EQ(dotted.key, (TomlPath{"b", "c"}));
  EXPECT_EQ(slice(text, dotted.key_begin, dotted.key_end), "b . 'c'");
  EXPECT_EQ(slice(text, dotted.value_begin, dotted.value_end), "2");
  EXPECT_EQ(slice(text, document->statements[8].key_begin, document->statements[8].key_end), "\"q.k\"");
}

TEST(TomlDocument, InvalidTextFailsWithLineAndColumn) {
  struct Case {
    std::string text;
    std::string position;
  };
  // A position that ends in "column" leaves the number open. In the first case `b = ` takes four
  // columns, so the missing value is reported at column 5, where the line ends.
  const std::vector<Case> cases = {
      {"a = 1\nb = \n", "at line 2, column 5"},
      {"a = 1\n[t\nb = 2\n", "at line 2, column 3"},
      {"a = 1\n\na = 2\n", "at line 3, column"},
      {"[t]\nk = 1\n[t]\n", "at line 3, column 1"},
      {"x = 1\nname = \"unterminated\n", "at line 2, column"},
      {"x = \"caf\xC3\"\n", "at line 1, column"},
      {"a = 1\rb = 2\n", "at line 1, column"},
  };
  for (const Case& c : cases) {
    auto document = toml_document_parse(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_NE(document.error().find(c.position), std::string::npos) << document.error();
  }
}

TEST(TomlDocument, KeysComeInWrittenOrderExceptInsideInlineTables) {
  auto document = toml_document_parse(
      "zeta = 1\n"
      "alpha.x = 2\n"
      "mid = { b = 1, a = 2 }\n"
      "[[list]]\n"
      "inner = 1\n"
      "[beta.sub]\n"
      "[alpha.more]\n"
      "[beta]\n"
      "y = 1\n"
      "x = 2\n");
  ASSERT_TRUE(document) << document.error();
  // A key takes the place where it first appears: alpha comes second because of `alpha.x`,
  // although [alpha.more] stands far below, and beta gets its place from [beta.sub].
  EXPECT_EQ(toml_document_keys(*document, {}), (std::vector<std::string>{"zeta", "alpha", "mid", "list", "beta"}));
  EXPECT_EQ(toml_document_keys(*document, {"alpha"}), (std::vector<std::string>{"x", "more"}));
  EXPECT_EQ(toml_document_keys(*document, {"beta"}), (std::vector<std::string>{"sub", "y", "x"}));
  // Written as b, a but listed as a, b: toml++ tables keep their keys sorted, and the inline
  // table's keys are not in written order here.
  EXPECT_EQ(toml_document_keys(*document, {"mid"}), (std::vector<std::string>{"a", "b"}));
  // An array of tables and a plain value have no keys of their own to list; both give an empty
  // list and not an error.
  EXPECT_TRUE(toml_document_keys(*document, {"list"}).empty());
  EXPECT_TRUE(toml_document_keys(*document, {"zeta"}).empty());
}

}  // namespace
}  // namespace pelmor::support
