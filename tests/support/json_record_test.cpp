/*
 * Pins how values are read from JSON and written back, down to the exact text of each failure. The
 * types declared between the tests are described by json_description overloads, which fix their
 * wire names, field order and rules for absent values. Most tests then run tables of JSON text
 * through read_outcome and compare one string, which is either "= " and the value written again or
 * the failure. Because a successful read is written back before it is compared, such a row checks
 * reader and writer together. Separate checks cover the writer alone, the size reserved for its
 * output, and the lookup of command arguments.
 */
#include "json_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "read_outcome.h"

namespace pelmor::support {
namespace {

using test::read_outcome;

// Three enumerations with three, two and one names, because the failure text words its list of
// expected names differently for each of these counts.
enum class JsonColour { red, green, blue };
enum class Side { ours, theirs };
enum class Lone { only };

// The names given here are matched with their case: "green" is read, "Green" is an unknown
// variant. Their order is also the order in which a failure lists them.
constexpr auto json_description(std::type_identity<JsonColour>) {
  return enumeration<JsonColour>({{JsonColour::red, "red"}, {JsonColour::green, "green"}, {JsonColour::blue, "blue"}});
}
constexpr auto json_description(std::type_identity<Side>) {
  return enumeration<Side>({{Side::ours, "ours"}, {Side::theirs, "theirs"}});
}
constexpr auto json_description(std::type_identity<Lone>) { return enumeration<Lone>({{Lone::only, "only"}}); }

struct JsonPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The first argument is the name that failures show, as in "expected struct JsonPoint". Neither
// coordinate has a rule, so both are needed: {"x":1} fails with "missing field `y`", and the 0 set
// in the struct does not stand in for it.
constexpr auto json_description(std::type_identity<JsonPoint>) {
  return record<JsonPoint>("JsonPoint", field("x", &JsonPoint::x), field("y", &JsonPoint::y));
}

// Every read rule and both write rules of optional fields.
struct JsonSample {
  // The first three fields get no rule in the description, so leaving one out of an object is a
  // failure.
  std::string name;
  std::uint32_t count = 0;
  std::vector<JsonPoint> points;
  std::optional<JsonColour> colour;  // optional, needed in the array form, written as null
  std::optional<std::string> label;  // optional, may be left off the array form, omitted when absent
  bool verbose = true;               // defaulted
};

// The order of the fields here is the order of the array form, so moving one changes which element
// it takes. Only label and verbose, the last two, may be left off, which makes four elements the
// shortest array that reads and six the longest.
constexpr auto json_description(std::type_identity<JsonSample>) {
  return record<JsonSample>(
      "JsonSample", field("name", &JsonSample::name), field("count", &JsonSample::count),
      field("points", &JsonSample::points),
      field("colour", &JsonSample::colour, {.read = ReadRule::optional, .write = WriteRule::null_when_absent}),
      field("label", &JsonSample::label,
            {.read = ReadRule::optional, .write = WriteRule::omitted_when_absent, .may_leave_off_array = true}),
      field("verbose", &JsonSample::verbose, {.read = ReadRule::defaulted, .may_leave_off_array = true}));
}

// One row of a table: the text to read and the one string that read_outcome must give for it.
struct JsonCase {
  std::string json;
  std::string expected;  // "= " and the value written back, or the failure's text
};

// Nearly every row asks for a boolean, so that only the description of the found value changes.
// Numbers keep their kind: 18446744073709551615, the largest unsigned 64-bit value, stays an
// integer, and 2.0 keeps its fraction so that it is not taken for one. Strings are shown escaped
// again, control characters included, while é stays as it is.
TEST(JsonRecord, TypeErrorsDescribeTheValueFound) {
  const std::vector<JsonCase> cases = {
      {"null", "invalid type: null, expected a boolean"},
      {"-1", "invalid type: integer `-1`, expected a boolean"},
      {"5", "invalid type: integer `5`, expected a boolean"},
      {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected a boolean"},
      {"1.5", "invalid type: floating point `1.5`, expected a boolean"},
      {"2.0", "invalid type: floating point `2.0`, expected a boolean"},
      {"1e300", "invalid type: floating point `1e+300`, expected a boolean"},
      {R"("a\"b\\c\n\t\u0001é")", R"(invalid type: string "a\"b\\c\n\t\u0001é", expected a boolean)"},
      {"[true]", "invalid type: sequence, expected a boolean"},
      {"{}", "invalid type: map, expected a boolean"},
      {"true", "= true"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<bool>(c.json), c.expected) << c.json;
  // A boolean can be the wrong type only where something else is wanted, so this case asks for a
  // string.
  EXPECT_EQ(read_outcome<std::string>("false"), "invalid type: boolean `false`, expected a string");
}

// Two kinds of failure are kept apart. An integer outside the range is an invalid value, so
// 4294967296, one above the u32 maximum, and -1 both fail that way. A number written with a
// fraction or an exponent is an invalid type even when it is whole: 1e2 is reported as floating
// point `100.0`.
TEST(JsonRecord, NumbersReadOnlyWithinTheirType) {
  const std::vector<std::pair<std::string, std::string>> u32 = {
      {"0", "= 0"},
      {"4294967295", "= 4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"1e2", "invalid type: floating point `100.0`, expected u32"},
      {R"("7")", R"(invalid type: string "7", expected u32)"},
  };
  for (const auto& [json, expected] : u32) EXPECT_EQ(read_outcome<std::uint32_t>(json), expected) << json;

  // Each row starts with a type name of three characters and a space, followed by the JSON. The
  // integer rows stand at the limits of their types and one step beyond. An f64 also takes an
  // integer, and 7 is written back without a fraction.
  const std::vector<std::pair<std::string, std::string>> others = {
      {"u16 65535", "= 65535"},
      {"u16 65536", "invalid value: integer `65536`, expected u16"},
      {"u64 18446744073709551615", "= 18446744073709551615"},
      {"u64 -1", "invalid value: integer `-1`, expected u64"},
      {"i32 -2147483648", "= -2147483648"},
      {"i32 2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32 -2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i64 -9223372036854775808", "= -9223372036854775808"},
      {"i64 9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"f64 7", "= 7"},
      {"f64 -0.5", "= -0.5"},
      {"f64 true", "invalid type: boolean `true`, expected f64"},
  };
  for (const auto& [row, expected] : others) {
    // The split is by position: "u16 65535" gives "u16" from the first three characters and
    // "65535" from index 4 on. A type name of another length would be cut in the wrong place.
    const auto type = row.substr(0, 3);
    const auto json = row.substr(4);
    // The type to read is a template argument, so the row's name has to be mapped to a call here.
    // Any name not listed falls through to double, so a row for a new type needs its own branch as
    // well.
    const std::string got = type == "u16"   ? read_outcome<std::uint16_t>(json)
                            : type == "u64" ? read_outcome<std::uint64_t>(json)
                            : type == "i32" ? read_outcome<std::int32_t>(json)
                            : type == "i64" ? read_outcome<std::int64_t>(json)
                                            : read_outcome<double>(json);
    EXPECT_EQ(got, expected) << row;
  }
}

// Reading a list stops at the first element that fails: ["a",2,3] reports 2 and says nothing of 3.
// A single value is not taken as a list of one, and null is not taken as an empty list.
TEST(JsonRecord, ListsAndOptionalsReadTheirElements) {
  const std::vector<JsonCase> cases = {
      {"[]", "= []"},
      {R"(["a","b"])", R"(= ["a","b"])"},
      {R"("a")", R"(invalid type: string "a", expected a sequence)"},
      {"null", "invalid type: null, expected a sequence"},
      {R"(["a",2,3])", "invalid type: integer `2`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<std::vector<std::string>>(c.json), c.expected) << c.json;
  EXPECT_EQ(read_outcome<std::optional<std::uint32_t>>("null"), "= null");
  EXPECT_EQ(read_outcome<std::optional<std::uint32_t>>("3"), "= 3");
  // A value that is not null is read as the inner type, so the failure names u32 and does not
  // mention that null would do too.
  EXPECT_EQ(read_outcome<std::optional<std::uint32_t>>("-3"), "invalid value: integer `-3`, expected u32");
}

// A name may stand as a string or as the single key of a map whose value is null. The number of
// keys is checked first, then the name, then the value: {"purple":1} reports the unknown name,
// while {"red":1} gets as far as the 1.
TEST(JsonRecord, EnumerationsFollowOneRule) {
  const std::vector<JsonCase> colours = {
      {R"("green")", R"(= "green")"},
      {R"({"blue":null})", R"(= "blue")"},
      {R"("Green")", "unknown variant `Green`, expected one of `red`, `green`, `blue`"},
      {R"({"purple":1})", "unknown variant `purple`, expected one of `red`, `green`, `blue`"},
      {R"({"red":1})", "invalid type: integer `1`, expected unit"},
      {R"({"red":{}})", "invalid type: map, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"red":null,"green":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["red"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : colours) EXPECT_EQ(read_outcome<JsonColour>(c.json), c.expected) << c.json;
  // Two names are joined by "or" without "one of", which the longer lists have.
  EXPECT_EQ(read_outcome<Side>(R"("mine")"), "unknown variant `mine`, expected `ours` or `theirs`");
  EXPECT_EQ(read_outcome<Lone>(R"("")"), "unknown variant ``, expected `only`");
  EXPECT_EQ(read_outcome<Lone>(R"({"only":null})"), R"(= "only")");
}

// Values are read before missing keys are looked for, so {"points":5} reports the 5 although name
// and count are absent too. Missing keys are reported in declaration order instead: {"points":[]}
// names `name`, not `count`, which sorts earlier. Keys that match no field are passed over
// whatever they hold, so "Name" neither fills name nor fails by its value. For a defaulted field
// null is a wrong value, not an absent one.
TEST(JsonRecord, ObjectFormMatchesKeysExactlyAndReportsTheFirstFailureInKeyOrder) {
  const std::vector<JsonCase> cases = {
      {R"({"name":"n","count":1,"points":[{"x":1,"y":-2}],"colour":"red","label":"l","verbose":false})",
       R"(= {"name":"n","count":1,"points":[{"x":1,"y":-2}],"colour":"red","label":"l","verbose":false})"},
      // Absent optional and defaulted fields: colour written as null, label left out, verbose its default.
      {R"({"name":"n","count":1,"points":[]})", R"(= {"name":"n","count":1,"points":[],"colour":null,"verbose":true})"},
      {R"({"name":"n","count":1,"points":[],"colour":null,"label":null})",
       R"(= {"name":"n","count":1,"points":[],"colour":null,"verbose":true})"},
      {R"({"name":"n","count":1,"points":[],"Name":5,"verbose_":1,"extra":{"deep":[null]}})",
       R"(= {"name":"n","count":1,"points":[],"colour":null,"verbose":true})"},
      // "count" sorts before "name": its value is the one reported.
      {R"({"name":1,"count":"x"})", R"(invalid type: string "x", expected u32)"},
      // A wrong value goes before a missing key.
      {R"({"points":5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"points":[]})", "missing field `name`"},
      {R"({"name":"n","points":[]})", "missing field `count`"},
      {R"({"Name":"n","count":1,"points":[]})", "missing field `name`"},
      {R"({"name":"n","count":1,"points":[],"verbose":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"n","count":1,"points":[],"colour":"Red"})",
       "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {R"({"name":"n","count":1,"points":[{"x":1}]})", "missing field `y`"},
      {R"({"name":"n","count":1,"points":[{"x":"1","y":2}]})", R"(invalid type: string "1", expected i32)"},
      {R"({"name":"n","count":1,"points":[5]})", "invalid type: integer `5`, expected struct JsonPoint"},
      {R"("x")", R"(invalid type: string "x", expected struct JsonSample)"},
      {"null", "invalid type: null, expected struct JsonSample"},
      {"false", "invalid type: boolean `false`, expected struct JsonSample"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<JsonSample>(c.json), c.expected) << c.json;
}

// The length failures give the full count of six although four elements are enough, so ["n",1,[]]
// is told to have 6. An array that is too long has a different text, without the name of the
// struct. Nested records may use the array form as well: [1,2] becomes x 1 and y 2.
TEST(JsonRecord, ArrayFormTakesFieldsInDeclarationOrder) {
  const std::vector<JsonCase> cases = {
      {R"(["n",1,[],null])", R"(= {"name":"n","count":1,"points":[],"colour":null,"verbose":true})"},
      {R"(["n",1,[],null,null])", R"(= {"name":"n","count":1,"points":[],"colour":null,"verbose":true})"},
      {R"(["n",1,[[1,2]],"blue","l",false])",
       R"(= {"name":"n","count":1,"points":[{"x":1,"y":2}],"colour":"blue","label":"l","verbose":false})"},
      // colour may be null but must be there.
      {R"(["n",1,[]])", "invalid length 3, expected struct JsonSample with 6 elements"},
      {"[]", "invalid length 0, expected struct JsonSample with 6 elements"},
      {R"(["n",1,[],null,"l",false,7])", "invalid length 7, expected fewer elements in array"},
      // Elements are read in turn, so a wrong element goes before a short array.
      {"[5]", "invalid type: integer `5`, expected a string"},
      {R"(["n",1,[],null,"l",null])", "invalid type: null, expected a boolean"},
      {R"(["n",1,[[1]],null])", "invalid length 1, expected struct JsonPoint with 2 elements"},
      {R"(["n",1,[[1,2,3]],null])", "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<JsonSample>(c.json), c.expected) << c.json;
}

TEST(JsonRecord, WrittenRecordsFitTheSpaceReservedForThem) {
  // The defaults give the short case, with label left out. The second sample has the longest texts
  // its integer types can give: ten digits for the count and eleven characters for the lowest x.
  // Its label ends in é, written as its two UTF-8 bytes, since text.size() counts bytes and not
  // characters.
  const std::vector<JsonSample> samples = {
      {},
      {.name = "n",
       .count = 4294967295u,
       .points = {{-2147483647 - 1, 2147483647}, {}},
       .colour = JsonColour::green,
       .label = "caf\xC3\xA9",
       .verbose = false},
  };
  for (const auto& sample : samples) {
    const std::string text = write_json(sample);
    // The hint has to be an upper bound, not the exact size, so a larger hint passes. A field
    // added to the record is covered here only if a sample sets it to its longest text.
    EXPECT_LE(text.size(), JsonCodec<JsonSample>::size_hint(sample)) << text;
  }
}

// A record of three forms, one of them a nested record and one with an omitted field.
struct Moved {
  JsonPoint to;
  std::optional<std::string> note;
};
struct Renamed {
  std::string name;
};
struct Scored {
  // A float, not a double: 0.9f widened to double would be written as 0.8999999761581421, while
  // the test wants 0.9.
  float score = 0;
};
struct Change {
  std::variant<Moved, Renamed, Scored> value;
};

constexpr auto json_description(std::type_identity<Moved>) {
  return record<Moved>("Moved", field("to", &Moved::to),
                       field("note", &Moved::note, {.write = WriteRule::omitted_when_absent}));
}
constexpr auto json_description(std::type_identity<Renamed>) {
  return record<Renamed>("Renamed", field("name", &Renamed::name));
}
constexpr auto json_description(std::type_identity<Scored>) {
  return record<Scored>("Scored", field("score", &Scored::score));
}
// The first argument is the key of the tag, and each form pairs an alternative of the variant with
// its tag value. The form's own fields follow in the same object, so a form must not have a field
// called "change", or the key would appear twice.
constexpr auto json_description(std::type_identity<Change>) {
  return tagged<Change>("change", &Change::value, form<Moved>("moved"), form<Renamed>("renamed"),
                        form<Scored>("scored"));
}

TEST(JsonRecord, TaggedRecordsWriteTheTagFirstAndTheFormsFieldsBesideIt) {
  // The first two rows differ in the note, which is left out when absent instead of being written
  // as null. The "renamed" row needs an ordinary literal with escaped quotes, because a raw string
  // would keep \xC3\xA9 as eight plain characters.
  const std::vector<std::pair<Change, std::string>> cases = {
      {{Moved{.to = {1, -2}}}, R"({"change":"moved","to":{"x":1,"y":-2}})"},
      {{Moved{.to = {}, .note = "n"}}, R"({"change":"moved","to":{"x":0,"y":0},"note":"n"})"},
      {{Renamed{.name = "caf\xC3\xA9"}}, "{\"change\":\"renamed\",\"name\":\"caf\xC3\xA9\"}"},
      {{Scored{.score = 0.9f}}, R"({"change":"scored","score":0.9})"},
  };
  for (const auto& [change, expected] : cases) {
    const std::string text = write_json(change);
    EXPECT_EQ(text, expected);
    EXPECT_LE(text.size(), JsonCodec<Change>::size_hint(change)) << text;
  }
  // Inside a list and an optional, as the replies hold them.
  EXPECT_EQ(write_json(std::vector<std::optional<Change>>{std::nullopt, Change{Renamed{.name = "b"}}}),
            R"([null,{"change":"renamed","name":"b"}])");
}

// The argument is looked up by its exact key in the payload and then read by the rules of its
// type. An absent key and a null are told apart for a type that needs a value: the first is a
// missing required key, the second an invalid type. A payload that is an array counts as one
// without the key.
TEST(JsonRecord, ArgumentsAreFoundByKeyAndTheirFailuresNameCommandAndKey) {
  // Gives the same kind of string as read_outcome, "= " and the value written again or the
  // failure, but goes through decode_argument so that command and key appear in the text.
  const auto point = [](std::string_view payload, std::string_view key) {
    const auto read = decode_argument<JsonPoint>(nlohmann::json::parse(payload), "move_to", key);
    return read ? "= " + write_json(*read) : read.error();
  };
  EXPECT_EQ(point(R"({"target":[3,4],"other":1})", "target"), R"(= {"x":3,"y":4})");
  EXPECT_EQ(point(R"({"Target":[3,4]})", "target"),
            "invalid args `target` for command `move_to`: command move_to missing required key target");
  EXPECT_EQ(point("[[3,4]]", "target"),
            "invalid args `target` for command `move_to`: command move_to missing required key target");
  EXPECT_EQ(point(R"({"target":null})", "target"),
            "invalid args `target` for command `move_to`: invalid type: null, expected struct JsonPoint");
  EXPECT_EQ(point(R"({"":[3,4]})", ""),
            "invalid args `` for command `move_to`: command move_to has an argument with no name with a "
            "non-optional value");

  // For an optional argument the absent key is no failure and gives the same result as null. A
  // value of the wrong type still fails.
  const auto tool_path = [](std::string_view payload) {
    const auto read =
        decode_argument<std::optional<std::string>>(nlohmann::json::parse(payload), "set_tool", "toolPath");
    return read ? "= " + write_json(*read) : read.error();
  };
  EXPECT_EQ(tool_path("{}"), "= null");
  EXPECT_EQ(tool_path(R"({"toolPath":null})"), "= null");
  EXPECT_EQ(tool_path(R"({"toolPath":"/usr/bin/meld"})"), R"(= "/usr/bin/meld")");
  EXPECT_EQ(tool_path(R"({"toolPath":5})"),
            "invalid args `toolPath` for command `set_tool`: invalid type: integer `5`, expected a string");
}

// A record read from older files: a second key for one field, and a field that is never written.
struct Stored {
  bool first = true;
  // Since this value does not show in the written text, comparing that text cannot tell whether it
  // was read.
  std::optional<std::uint32_t> old_count;
  // The map is ordered, so places are written sorted by key: "b" before "a" in the input comes
  // back as "a" before "b".
  std::map<std::string, JsonPoint> places;
};

// The alias is a second key for reading, and the writer uses "first". Nothing here is needed in an
// object, so {} gives a Stored with its defaults.
constexpr auto json_description(std::type_identity<Stored>) {
  return record<Stored>(
      "Stored",
      field("first", &Stored::first, {.read = ReadRule::defaulted, .may_leave_off_array = true, .alias = "primary"}),
      field("oldCount", &Stored::old_count,
            {.read = ReadRule::defaulted, .write = WriteRule::never, .may_leave_off_array = true}),
      field("places", &Stored::places, defaulted));
}

// Giving both the key and its alias is a failure even when the values agree, and it names the
// field's own key. In the array form oldCount still takes the second place, so [false,3,{}] puts 3
// there and the map third.
TEST(JsonRecord, AnAliasReadsItsFieldOnceAndANeverWrittenFieldStaysOutOfReplies) {
  const std::vector<JsonCase> cases = {
      {"{}", R"(= {"first":true,"places":{}})"},
      {R"({"primary":false})", R"(= {"first":false,"places":{}})"},
      {R"({"first":false,"primary":false})", "duplicate field `first`"},
      {R"({"primary":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"oldCount":7})", R"(= {"first":true,"places":{}})"},
      {R"({"places":{"b":[1,2],"a":{"x":3,"y":4}}})",
       R"(= {"first":true,"places":{"a":{"x":3,"y":4},"b":{"x":1,"y":2}}})"},
      {R"({"places":{"a":[1]}})", "invalid length 1, expected struct JsonPoint with 2 elements"},
      {R"({"places":[]})", "invalid type: sequence, expected a map"},
      {"[false,3,{}]", R"(= {"first":false,"places":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Stored>(c.json), c.expected) << c.json;
  // Looks at the field itself, because the row above with oldCount 7 would give the same text if
  // the value had been dropped.
  EXPECT_EQ(read_json<Stored>(nlohmann::json::parse(R"({"oldCount":7})"))->old_count, 7u);
  const Stored stored{.old_count = 4294967295u, .places = {{"somewhere", {1, 2}}}};
  EXPECT_LE(write_json(stored).size(), JsonCodec<Stored>::size_hint(stored));
}

// An enumeration that also reads its names with a small initial letter.
enum class Scope { local, global };

// The first list holds the names for writing, the second those for reading. The second repeats the
// written names, so that what is written can be read back, and its order is the order shown in the
// unknown variant failure.
constexpr auto json_description(std::type_identity<Scope>) {
  using enum Scope;
  return enumeration<Scope>({{local, "Local"}, {global, "Global"}},
                            {{local, "Local"}, {local, "local"}, {global, "Global"}, {global, "global"}});
}

// The further names are matched exactly too, so "GLOBAL" fails although "Global" and "global" are
// both read. They also work as the key of the map form.
TEST(JsonRecord, AnEnumerationReadsItsFurtherNamesAndWritesOnlyItsWireName) {
  const std::vector<JsonCase> cases = {
      {R"("Local")", R"(= "Local")"},
      {R"("local")", R"(= "Local")"},
      {R"({"global":null})", R"(= "Global")"},
      {R"("GLOBAL")", "unknown variant `GLOBAL`, expected one of `Local`, `local`, `Global`, `global`"},
      {"1", "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Scope>(c.json), c.expected) << c.json;
}

// A flag written only when set, and a defaulted field that the array form still needs.
struct Job {
  std::string name;
  bool quiet = false;
  std::string target;
  bool start = false;
};

// quiet has a default but may not be left off the array, since target comes after it and elements
// are taken by position. Just start can be missing there, so three elements is the least:
// ["n",true,"t"] reads, ["n",true] fails with length 2.
constexpr auto json_description(std::type_identity<Job>) {
  return record<Job>(
      "Job", field("name", &Job::name), field("quiet", &Job::quiet, {.read = ReadRule::defaulted}),
      field("target", &Job::target),
      field("start", &Job::start,
            {.read = ReadRule::defaulted, .write = WriteRule::omitted_when_false, .may_leave_off_array = true}));
}

// A start of false is not written, whether it was given or left out, so ["n",true,"t",false] and
// ["n",true,"t"] come back as the same text. The default of quiet covers an absent key but not a
// null.
TEST(JsonRecord, ADefaultedFieldBeforeNeededOnesKeepsItsDefaultOnlyInTheObjectForm) {
  const std::vector<JsonCase> cases = {
      {R"({"name":"n","target":"t"})", R"(= {"name":"n","quiet":false,"target":"t"})"},
      {R"({"name":"n","target":"t","start":true})", R"(= {"name":"n","quiet":false,"target":"t","start":true})"},
      {R"({"name":"n","target":"t","quiet":null})", "invalid type: null, expected a boolean"},
      {R"(["n",true,"t"])", R"(= {"name":"n","quiet":true,"target":"t"})"},
      {R"(["n",true,"t",false])", R"(= {"name":"n","quiet":true,"target":"t"})"},
      {R"(["n"])", "invalid length 1, expected struct Job with 4 elements"},
      {R"(["n",true])", "invalid length 2, expected struct Job with 4 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Job>(c.json), c.expected) << c.json;
}

// A record whose form stands under a key of its own beside the tag.
struct Launch {
  std::variant<JsonPoint, Job> value;
};

// Here the first argument is the name for failures, as in "expected enum Launch", followed by the
// key of the tag and the key of the content. The tag values are "point" and "job"; the C++ type
// name JsonPoint is refused.
constexpr auto json_description(std::type_identity<Launch>) {
  return tagged_content<Launch>("Launch", "kind", "body", &Launch::value, form<JsonPoint>("point"), form<Job>("job"));
}

// The tag decides how the content is read, so {"x":1,"y":2} under "job" is read as a Job: x and y
// are passed over as unknown keys and name is missing. The array form holds the tag and then the
// content. Unlike a plain enumeration, the tag must be a string, and a map with the name as its
// key is refused.
TEST(JsonRecord, AContentTaggedRecordReadsItsTagFirstWhereverItStands) {
  const std::vector<JsonCase> cases = {
      {R"({"kind":"point","body":{"x":1,"y":2}})", R"(= {"kind":"point","body":{"x":1,"y":2}})"},
      // The content before the tag, beside an unknown key.
      {R"({"body":["n",false,"t",true],"other":1,"kind":"job"})",
       R"(= {"kind":"job","body":{"name":"n","quiet":false,"target":"t","start":true}})"},
      {R"(["point",[3,4]])", R"(= {"kind":"point","body":{"x":3,"y":4}})"},
      // The content is read as the tag's form.
      {R"({"body":{"x":1,"y":2},"kind":"job"})", "missing field `name`"},
      {R"({"kind":"job","body":{"x":1,"y":2},"extra":null})", "missing field `name`"},
      {R"({"kind":"JsonPoint","body":{}})", "unknown variant `JsonPoint`, expected `point` or `job`"},
      {R"({"kind":{"point":null},"body":[1,2]})", "invalid type: map, expected variant identifier"},
      {R"({"body":[1,2]})", "missing field `kind`"},
      {R"({"kind":"point"})", "missing field `body`"},
      {R"({"kind":"point","body":null})", "invalid type: null, expected struct JsonPoint"},
      {R"(["point"])", "invalid length 1, expected enum Launch with 2 elements"},
      {R"(["point",[1,2],3])", "invalid length 3, expected fewer elements in array"},
      {R"("point")", R"(invalid type: string "point", expected enum Launch)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Launch>(c.json), c.expected) << c.json;
  // The reserved size must also cover the tag, the content key and the braces around the Job. Here
  // start is set, so that the field left out when false is counted too.
  const Launch job{Job{.name = "caf\xC3\xA9", .target = "t", .start = true}};
  EXPECT_LE(write_json(job).size(), JsonCodec<Launch>::size_hint(job));
}

// A record whose second form has no fields.
struct Halt {};
struct Signal {
  std::variant<JsonPoint, Halt> value;
};

// A form without fields is read from null, not from an empty object, although Halt is an empty
// struct.
constexpr auto json_description(std::type_identity<Halt>) { return unit<Halt>(); }
constexpr auto json_description(std::type_identity<Signal>) {
  return tagged_content<Signal>("Signal", "kind", "body", &Signal::value, form<JsonPoint>("point"), form<Halt>("halt"));
}

// For "halt" an absent body and a null one mean the same, and neither is written back. Any other
// body fails, even {} or false. The exception belongs to the form and not to the whole record:
// "point" without a body is still a missing field.
TEST(JsonRecord, AContentTaggedFormWithoutFieldsStandsWithoutItsContent) {
  const std::vector<JsonCase> cases = {
      {R"({"kind":"halt"})", R"(= {"kind":"halt"})"},
      {R"({"body":null,"kind":"halt"})", R"(= {"kind":"halt"})"},
      {R"(["halt",null])", R"(= {"kind":"halt"})"},
      {R"({"kind":"halt","body":{}})", "invalid type: map, expected unit"},
      {R"({"kind":"halt","body":false})", "invalid type: boolean `false`, expected unit"},
      // A form with fields still needs its content.
      {R"({"kind":"point"})", "missing field `body`"},
      {R"({"kind":"point","body":{"x":1,"y":2}})", R"(= {"kind":"point","body":{"x":1,"y":2}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Signal>(c.json), c.expected) << c.json;
  // The shortest case, where the text is the tag alone and no content is there to add to the
  // reserved size.
  EXPECT_LE(write_json(Signal{Halt{}}).size(), JsonCodec<Signal>::size_hint(Signal{Halt{}}));
}

}  // namespace
}  // namespace pelmor::support
