/*
 * Checks the JSON writer from two sides: fixed tables pin the exact text of strings, separators
 * and numbers, and random input is parsed back by nlohmann as an independent reader. String cases
 * go straight to append_json_string; the others drive a JsonWriter, whose calls follow the
 * document's nesting, with key() before each member's value, and whose text() is read once the
 * last bracket is closed. The random tests use fixed seeds, so a failing round comes back on the
 * next run.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utf8_decoder.h"

namespace pelmor::support {
namespace {

// n replacement characters (U+FFFD)
std::string r(int n = 1) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append("\xEF\xBF\xBD");
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonWriter, EscapesStringsAndReplacesIllFormedUtf8) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // The count of U+FFFD depends on how far a sequence was well formed. E2 82 is a proper beginning
  // and gives one; C0 can begin nothing, and A0 may not follow ED, so in those cases each byte
  // gives its own. The quote after a cut sequence must survive and still be escaped. The control
  // case passes its length because it holds a NUL.
  const std::vector<Case> cases = {
      {"plain", "src/main.cpp", R"("src/main.cpp")"},
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x01\x1f\0z", 4), R"("\u0001\u001f\u0000z")"},
      {"delete and slash stay", "\x7f/", "\"\x7f/\""},
      {"non-ASCII stays raw", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"lone continuation", "a\x80z", "\"a" + r() + "z\""},
      {"overlong form, one per byte", "\xC0\xAF", "\"" + r(2) + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + r(3) + "\""},
      {"truncated before a quote", "\xE2\x82\"", "\"" + r() + "\\\"\""},
      {"truncated at the end", "ok\xF0\x9F\x98", "\"ok" + r() + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.expected) << c.name;
}

// Whatever the bytes, the result is valid JSON whose value is the lossy UTF-8 decoding of the input.
TEST(JsonWriter, AnyBytesGiveValidJsonHoldingTheirLossyDecoding) {
  std::mt19937 random(7);
  // ASCII that needs escapes, and the bytes that start, continue or break multi-byte sequences.
  const std::string alphabet =
      std::string("ab\"\\\n\x01\x7f", 7) + "\x80\xBF\xC2\xC3\xA9\xE0\xA0\xED\xF0\x9F\xF4\x90\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    for (std::size_t i = length(random); i > 0; --i) bytes.push_back(alphabet[pick(random)]);
    const std::string text = json_string(bytes);
    // With exceptions off, bad JSON comes back as a discarded value, which must be caught before
    // get() is called on it. The parser also rejects raw ill-formed UTF-8, so a byte that slipped
    // through unreplaced fails here.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    ASSERT_EQ(parsed.get<std::string>(), decode_utf8_lossy(bytes)) << text;
  }
}

TEST(JsonWriter, SeparatesTokensWithoutBlanks) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("list");
  writer.begin_array();
  // Empty containers side by side: no comma may follow an opening bracket, but one is due before
  // the second container, giving [{},[] and so on.
  writer.begin_object();
  writer.end_object();
  writer.begin_array();
  writer.end_array();
  writer.null_value();
  writer.boolean(true);
  writer.boolean(false);
  writer.end_array();
  // Keys need the same escaping and replacement as values.
  writer.key("k\"ey\xFF");
  writer.string("v");
  writer.key("nested");
  writer.begin_object();
  writer.key("a");
  writer.integer(-1);
  writer.key("b");
  writer.unsigned_integer(2);
  writer.end_object();
  writer.end_object();
  EXPECT_EQ(writer.text(),
            "{\"list\":[{},[],null,true,false],\"k\\\"ey\xEF\xBF\xBD\":\"v\",\"nested\":{\"a\":-1,\"b\":2}}");
}

TEST(JsonWriter, WritesNumbersExactlyAndNonFiniteAsNull) {
  struct Case {
    std::string name;
    // Runs between begin_array() and end_array(), so each expected text carries the brackets and
    // the commas between values.
    std::function<void(JsonWriter&)> write;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"integer extremes",
       [](JsonWriter& w) {
         // Neither extreme fits the other's type, which is why signed and unsigned values have
         // methods of their own.
         w.integer(std::numeric_limits<std::int64_t>::min());
         w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
       },
       "[-9223372036854775808,18446744073709551615]"},
      {"shortest floats",
       [](JsonWriter& w) {
         w.floating(2.5);
         w.floating(0.1);
         w.floating(1e300);
         w.floating(-0.25);
       },
       "[2.5,0.1,1e+300,-0.25]"},
      {"whole float", [](JsonWriter& w) { w.floating(3.0); }, "[3]"},
      {"32-bit floats judged as floats",
       [](JsonWriter& w) {
         // Widened to double, 0.9f is about 0.899999976, so digits chosen for a double would show
         // that tail. The shortest text that still names the float is 0.9.
         w.floating(0.9f);
         w.floating(0.95f);
         w.floating(1.0f);
         w.floating(0.0f);
         w.floating(1e-7f);
         w.floating(std::numeric_limits<float>::quiet_NaN());
       },
       "[0.9,0.95,1,0,1e-07,null]"},
      {"non-finite among values",
       [](JsonWriter& w) {
         w.floating(std::nan(""));
         w.floating(std::numeric_limits<double>::infinity());
         w.floating(-std::numeric_limits<double>::infinity());
         w.integer(1);
       },
       "[null,null,null,1]"},
  };
  for (const auto& c : cases) {
    JsonWriter writer;
    writer.begin_array();
    c.write(writer);
    writer.end_array();
    EXPECT_EQ(writer.text(), c.expected) << c.name;
  }
}

TEST(JsonWriter, FloatsReadBackToTheSameValue) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int round = 0; round < 2000; ++round) {
    const auto pattern = bits(random);
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    // Random bits with a full exponent field are NaN or an infinity, about one double in 2048.
    // Those are written as null and have no number to read back.
    if (!std::isfinite(value)) continue;
    JsonWriter writer;
    writer.floating(value);
    ASSERT_EQ(nlohmann::json::parse(writer.text()).get<double>(), value) << writer.text();
  }
  std::uniform_int_distribution<std::uint32_t> float_bits;
  for (int round = 0; round < 2000; ++round) {
    const auto pattern = float_bits(random);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    if (!std::isfinite(value)) continue;
    JsonWriter writer;
    writer.floating(value);
    // The text identifies the value among floats, not among doubles: 0.9 parsed as a double
    // differs from 0.9f widened, so the result is narrowed before comparing.
    ASSERT_EQ(static_cast<float>(nlohmann::json::parse(writer.text()).get<double>()), value) << writer.text();
  }
}

}  // namespace
}  // namespace pelmor::support
