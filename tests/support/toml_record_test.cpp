/*
 * Checks the reading of TOML text into C++ values and the writing of records back as TOML. The
 * types declared here are described once through json_description, and those field names, rules
 * and orders govern the TOML reader, the TOML writer and the JSON text used for comparison. Two
 * helpers turn a success or a failure into one string, so that a table of inputs can hold both
 * kinds of result. Single values go through parse_toml_text and TomlCodec, whole documents through
 * read_toml_document, whose failures also carry the key path and position. The last tests write
 * records and read them back to an equal value.
 */
#include "toml_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

enum class TomlColour { red, green, blue };

// The empty type_identity tag selects the overload by type alone, so no TomlColour has to exist
// for its description to be found.
constexpr auto json_description(std::type_identity<TomlColour>) {
  // Spellings are matched exactly: "Green" and " green" are both refused. The order of the pairs
  // is also the order in which the unknown variant message lists them.
  return enumeration<TomlColour>({{TomlColour::red, "red"}, {TomlColour::green, "green"}, {TomlColour::blue, "blue"}});
}

// Neither field has a rule in the description below, so both are required: a table with only `x`
// fails with a missing field `y`.
struct TomlPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const TomlPoint&, const TomlPoint&) = default;
};

constexpr auto json_description(std::type_identity<TomlPoint>) {
  // The quoted record name turns up in failures as "expected struct TomlPoint". The order of the
  // fields decides the array form, so [1, 2] reads as x = 1 and y = 2.
  return record<TomlPoint>("TomlPoint", field("x", &TomlPoint::x), field("y", &TomlPoint::y));
}

// Every shape a value takes in a table: plain values, an absent optional, lists of values and of
// records, and maps of values and of records.
struct TomlSample {
  // The member initialisers here are what an absent key leaves behind: an empty document gives
  // "none" and true.
  std::string name = "none";
  bool verbose = true;
  // Empty when the key is absent. It then shows as null in the JSON text and is left out of
  // written TOML.
  std::optional<TomlColour> colour;
  std::vector<std::string> tags;
  std::vector<TomlPoint> points;
  // The map sorts its keys, so a document listing b before a is still written back with a first.
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, TomlPoint> places;
  // The type reaches further than TOML's signed 64-bit integers, so a value above
  // 9223372036854775807 can be held here but not written as TOML.
  std::optional<std::uint64_t> total;

  friend bool operator==(const TomlSample&, const TomlSample&) = default;
};

constexpr auto json_description(std::type_identity<TomlSample>) {
  using S = TomlSample;
  // The order of the fields sets the order of the JSON text and the positions in the array form,
  // so moving one changes the expected texts below. `loud` is a second key for `verbose`, not a
  // field of its own, which is why giving both counts as a duplicate.
  return record<S>(
      "TomlSample", field("name", &S::name, defaulted),
      field("verbose", &S::verbose, {.read = ReadRule::defaulted, .may_leave_off_array = true, .alias = "loud"}),
      field("colour", &S::colour, nullable), field("tags", &S::tags, defaulted), field("points", &S::points, defaulted),
      field("counts", &S::counts, defaulted), field("places", &S::places, defaulted),
      field("total", &S::total, nullable));
}

struct TomlCase {
  std::string toml;
  std::string expected;  // "= " and the value written back as JSON, or the failure's text
};

// Reads the value of `value = {toml}` as T.
template <typename T>
std::string value_outcome(const std::string& toml) {
  // A TOML document is a table, so a bare value has to stand behind a key before it can be parsed.
  const auto root = parse_toml_text("value = " + toml);
  // The prefix keeps text that is not TOML apart from a value of the wrong kind.
  if (!root) return "syntax: " + root.error();
  T out{};
  // The dereference relies on the wrapping above: text that parsed has the key `value`.
  const auto read = TomlCodec<T>::read_toml(*root->get("value"), out);
  // This is the bare message, without the key and position that document_outcome reports.
  if (!read) return read.error().message;
  return "= " + write_json(out);
}

std::string document_outcome(std::string_view toml) {
  const auto read = read_toml_document<TomlSample>(toml);
  return read ? "= " + write_json(*read) : read.error();
}

TEST(TomlRecord, ScalarsReadOnlyTheirOwnKind) {
  // The value's kind must fit, with no conversion from text or numbers: "true" in quotes and 1 are
  // both refused as booleans.
  const std::vector<TomlCase> booleans = {
      {"true", "= true"},
      {R"("true")", R"(invalid type: string "true", expected a boolean)"},
      {"1", "invalid type: integer `1`, expected a boolean"},
      {"1.5", "invalid type: floating point `1.5`, expected a boolean"},
      {"1979-05-27", "invalid type: date `1979-05-27`, expected a boolean"},
      {"[true]", "invalid type: sequence, expected a boolean"},
      {"{}", "invalid type: map, expected a boolean"},
  };
  for (const auto& c : booleans) EXPECT_EQ(value_outcome<bool>(c.toml), c.expected) << c.toml;

  // 4294967295 is 2^32 - 1, the last value that fits, and 0x12C is 256 + 32 + 12 = 300. One more
  // than the limit, or -1, is still an integer and so an "invalid value", while 300.0 is an
  // "invalid type" although it is a whole number.
  const std::vector<TomlCase> u32 = {
      {"4294967295", "= 4294967295"},
      {"0x12C", "= 300"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"300.0", "invalid type: floating point `300.0`, expected u32"},
      {R"("300")", R"(invalid type: string "300", expected u32)"},
  };
  for (const auto& c : u32) EXPECT_EQ(value_outcome<std::uint32_t>(c.toml), c.expected) << c.toml;

  EXPECT_EQ(value_outcome<std::uint64_t>("9223372036854775807"), "= 9223372036854775807");
  // An integer is accepted where a double is wanted, the one crossing of kinds in this test.
  EXPECT_EQ(value_outcome<double>("2"), "= 2");
  EXPECT_EQ(value_outcome<double>("-0.5"), "= -0.5");
  EXPECT_EQ(value_outcome<double>(R"("1")"), R"(invalid type: string "1", expected f64)");
  // After C++ unescaping the TOML is 'C:\dir'. Single quotes keep the backslash as it stands, and
  // JSON then doubles it.
  EXPECT_EQ(value_outcome<std::string>("'C:\\dir'"), R"(= "C:\\dir")");
  // TOML drops a line break directly after the opening quotes, so the value starts at "two".
  EXPECT_EQ(value_outcome<std::string>("\"\"\"\ntwo\nlines\"\"\""), R"(= "two\nlines")");
  EXPECT_EQ(value_outcome<std::string>("5"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(value_outcome<std::vector<std::string>>(R"(["a", 1])"), "invalid type: integer `1`, expected a string");
}

TEST(TomlRecord, EnumerationsAreAStringOrATableOfOneEmptyEntry) {
  // The table form is checked in steps. The number of entries must be one, then the key must be a
  // known variant, so `{ purple = 1 }` complains of the name and not of the 1. Last, the entry
  // must be an empty table or an empty array. A filled array gives a different text for [1] than
  // for [{}].
  const std::vector<TomlCase> cases = {
      {R"("green")", R"(= "green")"},
      {"'green'", R"(= "green")"},
      {"{ green = {} }", R"(= "green")"},
      {"{ green = [] }", R"(= "green")"},
      {R"("Green")", "unknown variant `Green`, expected one of `red`, `green`, `blue`"},
      {R"(" green")", "unknown variant ` green`, expected one of `red`, `green`, `blue`"},
      {"{ purple = 1 }", "unknown variant `purple`, expected one of `red`, `green`, `blue`"},
      {"{ green = 1 }", "expected table, found integer"},
      {"{ green = 'x' }", "expected table, found string"},
      {"{ green = 0.5 }", "expected table, found float"},
      {"{ green = false }", "expected table, found boolean"},
      {"{ green = 1979-05-27 }", "expected table, found datetime"},
      {"{ green = { a = 1 } }", "expected empty table"},
      {"{ green = [1] }", "expected empty table"},
      {"{ green = [{}] }", "expected empty array"},
      {"{}", "wanted exactly 1 element, found 0 elements"},
      {"{ red = {}, green = {} }", "wanted exactly 1 element, more than 1 element"},
      {"2", "wanted string or table"},
      {"true", "wanted string or table"},
      {"1979-05-27T07:32:00Z", "wanted string or table"},
      {R"(["green"])", "wanted string or table"},
      {"[]", "wanted string or table"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<TomlColour>(c.toml), c.expected) << c.toml;
  // The first 40 characters end just after the key "colour", so this shows that the other fields
  // kept their defaults. The next line checks the colour itself.
  EXPECT_EQ(document_outcome("[colour.blue]\n").substr(0, 40), R"(= {"name":"none","verbose":true,"colour")");
  EXPECT_EQ(read_toml_document<TomlSample>("[colour.blue]\n")->colour, TomlColour::blue);
}

TEST(TomlRecord, TablesPassOverUnknownKeysAndTakeDefaultsForAbsentOnes) {
  const std::string defaults =
      R"(= {"name":"none","verbose":true,"colour":null,"tags":[],"points":[],"counts":{},"places":{},"total":null})";
  // Keys are compared with case: `Name` and `verbose_` are unknown, and their values are not
  // checked, so a number under `Name` does no harm.
  const std::vector<TomlCase> cases = {
      {"", defaults},
      {"# only a comment\n", defaults},
      {"Name = 5\nverbose_ = 'x'\nwhen = 1979-05-27T07:32:00Z\n[other]\nx = 1\n[[more]]\ny = []\n", defaults},
      {"loud = false\n",
       R"(= {"name":"none","verbose":false,"colour":null,"tags":[],"points":[],"counts":{},"places":{},"total":null})"},
      {"total = 3\ncolour = 'red'\n[counts]\nb = 2\na = 1\n[[points]]\nx = 1\ny = 2\n[places.home]\nx = 3\ny = 4\n",
       R"(= {"name":"none","verbose":true,"colour":"red","tags":[],"points":[{"x":1,"y":2}],)"
       R"("counts":{"a":1,"b":2},"places":{"home":{"x":3,"y":4}},"total":3})"},
      {"points = [{ x = 1, y = 2 }]\n",
       R"(= {"name":"none","verbose":true,"colour":null,"tags":[],"points":[{"x":1,"y":2}],)"
       R"("counts":{},"places":{},"total":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(document_outcome(c.toml), c.expected) << c.toml;
}

// The array form: values in declaration order, the fields that may be left off at their
// defaults, required ones refused when missing, and elements past the last field passed over.
TEST(TomlRecord, ARecordAlsoReadsFromAnArrayOfItsValues) {
  // The long row has ten elements for eight fields: 7 lands in `total`, and 'past' and {} are
  // passed over. Its points show that the array form and the table form can be mixed in one list.
  const std::vector<TomlCase> samples = {
      {"[]",
       R"(= {"name":"none","verbose":true,"colour":null,"tags":[],"points":[],"counts":{},"places":{},"total":null})"},
      {"['n', false, 'blue', ['t'], [[1, 2], { x = 3, y = 4 }], { a = 1 }, { p = [5, 6] }, 7, 'past', {}]",
       R"(= {"name":"n","verbose":false,"colour":"blue","tags":["t"],"points":[{"x":1,"y":2},{"x":3,"y":4}],)"
       R"("counts":{"a":1},"places":{"p":{"x":5,"y":6}},"total":7})"},
      {"['n', 1]", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : samples) EXPECT_EQ(value_outcome<TomlSample>(c.toml), c.expected) << c.toml;
  // `y` has no default to fall back on, so an array that is too short fails, where an empty array
  // for TomlSample succeeds.
  EXPECT_EQ(value_outcome<TomlPoint>("[1]"), "invalid length 1, expected struct TomlPoint with 2 elements");
  EXPECT_EQ(value_outcome<TomlPoint>("[1, 2, 'x']"), R"(= {"x":1,"y":2})");
  EXPECT_EQ(value_outcome<TomlPoint>("'1, 2'"), R"(invalid type: string "1, 2", expected struct TomlPoint)");
}

TEST(TomlRecord, AFailureNamesTheKeysDownToTheValueAndItsPlace) {
  // The position is that of the value, not of its key: in `name = 5` the 5 stands at column 8. A
  // missing field has no value, so the enclosing table is given instead, here the second brace at
  // column 29. Syntax errors and duplicates carry a position but no key path.
  const std::vector<TomlCase> cases = {
      {"name = 5", "invalid type: integer `5`, expected a string for key `name` at line 1, column 8"},
      {"\n\n[[points]]\nx = 1\ny = \"2\"\n",
       R"(invalid type: string "2", expected i32 for key `points[0].y` at line 5, column 5)"},
      {"points = [{ x = 1, y = 2 }, { x = 1 }]", "missing field `y` for key `points[1]` at line 1, column 29"},
      {"points = ['x']",
       R"(invalid type: string "x", expected struct TomlPoint for key `points[0]` at line 1, column 11)"},
      {"[places]\nhome = 1\n",
       "invalid type: integer `1`, expected struct TomlPoint for key `places.home` at line 2, column 8"},
      {"[counts]\n\"a b\" = -1\n",
       "invalid value: integer `-1`, expected u64 for key `counts.a b` at line 2, column 9"},
      // Keys are visited in the document's order: `verbose` is read, then `loud` is its field a
      // second time, whichever of the two comes first by key.
      {"verbose = true\nloud = true\n", "duplicate field `verbose` at line 2, column 8"},
      {"loud = true\nverbose = true\n", "duplicate field `verbose` at line 2, column 11"},
      {"name = [", "Error while parsing array: encountered end-of-file at line 1, column 9"},
      {"name = 'a'\nname = 'b'\n",
       "Error while parsing key-value pair: cannot redefine existing string 'name' at line 2, column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(document_outcome(c.toml), c.expected) << c.toml;
}

TEST(TomlRecord, WrittenTextPutsValuesBeforeSectionsAndReadsBackToTheSameRecord) {
  // The fields are chosen to need care in writing: quotes inside a string, a negative number, and
  // a map key with a space, which has to be quoted in TOML.
  const TomlSample sample{.name = "n \"q\"",
                          .verbose = false,
                          .colour = TomlColour::blue,
                          .tags = {"a"},
                          .points = {{1, 2}, {-3, 4}},
                          .counts = {{"b", 2}, {"a b", 1}},
                          .places = {{"home", {3, 4}}},
                          .total = 7};
  const auto text = write_toml_document(sample);
  ASSERT_TRUE(text) << text.error();
  // `total` is declared last but written before the sections, because a key that follows a header
  // would belong to that section's table. "a b" precedes b since the map is sorted.
  EXPECT_EQ(*text,
            "name = \"n \\\"q\\\"\"\nverbose = false\ncolour = \"blue\"\ntags = [\"a\"]\ntotal = 7\n"
            "\n[[points]]\nx = 1\ny = 2\n"
            "\n[[points]]\nx = -3\ny = 4\n"
            "\n[counts]\n\"a b\" = 1\nb = 2\n"
            "\n[places.home]\nx = 3\ny = 4\n");
  EXPECT_EQ(read_toml_document<TomlSample>(*text), sample);

  // Absent optionals are left out, an empty list of records stays a value, empty maps are sections.
  const auto empty = write_toml_document(TomlSample{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "name = \"none\"\nverbose = true\ntags = []\npoints = []\n\n[counts]\n\n[places]\n");
  EXPECT_EQ(read_toml_document<TomlSample>(*empty), TomlSample{});
}

TEST(TomlRecord, ANumberTomlCannotHoldFailsTheTextNamingItsKey) {
  // 9223372036854775808 is 2^63, one above the largest signed 64-bit integer. The write fails as a
  // whole instead of wrapping to a negative number, and the message gives the path to the entry.
  const TomlSample too_big{.counts = {{"many", 9223372036854775808u}}};
  EXPECT_EQ(write_toml_document(too_big).error(), "`counts.many` holds a number that TOML cannot hold");
  const TomlSample largest{.total = 9223372036854775807u};
  // The limit itself, 2^63 - 1, still has to survive writing and reading.
  EXPECT_EQ(read_toml_document<TomlSample>(*write_toml_document(largest)), largest);
}

}  // namespace
}  // namespace pelmor::support
