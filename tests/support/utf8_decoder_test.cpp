/*
 * Checks that bytes are decoded to valid UTF-8, with U+FFFD standing in for malformed parts. One
 * table of inputs is decoded whole by decode_utf8_lossy and again in pieces through Utf8Decoder,
 * where feed() returns what is complete and finish() settles what is left. Both ways must give the
 * same text wherever the input is cut.
 */
#include "utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::support {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

struct DecoderCase {
  // Used in failure messages in place of the input, which may not be printable.
  std::string name;
  std::string input;
  std::string expected;
};

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out.append(part);
  return out;
}

const std::vector<DecoderCase>& cases() {
  // A sequence that began well counts once, however many bytes it has: E2 82 before "A" gives one
  // replacement. E0 80 AF gives three, because 80 may not follow E0, so each byte fails by itself.
  // The input with a NUL states its length, as the constructor would otherwise stop there, and "A"
  // is a separate literal so that it is not taken as a hex digit of \x82.
  static const std::vector<DecoderCase> table = {
      {"ascii", "plain text\n", "plain text\n"},
      {"nul_byte", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two_three_four_byte", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {"edges_of_the_ranges", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"lone_continuation", "a\x80z", cat({"a", replacement_character, "z"})},
      {"bytes_that_never_lead", "\xC0\xC1\xF5\xFF",
       cat({replacement_character, replacement_character, replacement_character, replacement_character})},
      {"overlong_two_byte", "\xC0\xAF", cat({replacement_character, replacement_character})},
      {"overlong_three_byte", "\xE0\x80\xAF",
       cat({replacement_character, replacement_character, replacement_character})},
      {"overlong_four_byte", "\xF0\x8F\xBF\xBF",
       cat({replacement_character, replacement_character, replacement_character, replacement_character})},
      {"surrogate", "\xED\xA0\x80", cat({replacement_character, replacement_character, replacement_character})},
      {"above_u10ffff", "\xF4\x90\x80\x80",
       cat({replacement_character, replacement_character, replacement_character, replacement_character})},
      {"truncated_then_ascii",
       "\xE2\x82"
       "A",
       cat({replacement_character, "A"})},
      {"truncated_then_lead", "\xF0\x9F\x98\xC3\xA9", cat({replacement_character, "\xC3\xA9"})},
      {"truncated_at_end", "ok\xF0\x9F\x98", cat({"ok", replacement_character})},
      // The example of maximal subparts in the Unicode standard's chapter 3.
      {"maximal_subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       cat({"a", replacement_character, replacement_character, replacement_character, "b", replacement_character, "c",
            replacement_character, replacement_character, "d"})},
  };
  return table;
}

TEST(Utf8Decoder, DecodesWholeInputWithOneReplacementPerMaximalSubpart) {
  for (const auto& c : cases()) {
    EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.name;
  }
}

TEST(Utf8Decoder, GivesTheSameTextWhereverTheInputIsSplit) {
  for (const auto& c : cases()) {
    // The range includes 0 and the full size, so an empty first or last chunk is covered too.
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      Utf8Decoder decoder;
      std::string out = decoder.feed(std::string_view(c.input).substr(0, split));
      out += decoder.feed(std::string_view(c.input).substr(split));
      out += decoder.finish();
      EXPECT_EQ(out, c.expected) << c.name << " split at " << split;
    }
    Utf8Decoder decoder;
    std::string out;
    // Single bytes make the decoder carry a character over several calls, up to three bytes of a
    // four-byte one.
    for (char byte : c.input) out += decoder.feed(std::string_view(&byte, 1));
    out += decoder.finish();
    EXPECT_EQ(out, c.expected) << c.name << " byte by byte";
  }
}

TEST(Utf8Decoder, HoldsBackAnIncompleteCharacterUntilTheNextChunk) {
  Utf8Decoder decoder;
  // C3 announces a two-byte character, so it is withheld, and the A9 of the next call completes
  // it.
  EXPECT_EQ(decoder.feed("caf\xC3"), "caf");
  EXPECT_EQ(decoder.feed("\xA9!"), "\xC3\xA9!");
  // Nothing can be given out yet. With no more input to come, finish() turns the two held bytes
  // into one replacement.
  EXPECT_EQ(decoder.feed("\xF0\x9F"), "");
  EXPECT_EQ(decoder.finish(), replacement_character);
  // finish() leaves a clean decoder behind.
  EXPECT_EQ(decoder.feed("\x98\x80"), cat({replacement_character, replacement_character}));
  // A whole character in one chunk comes out at once, which leaves finish() nothing to add.
  EXPECT_EQ(decoder.feed("\xE2\x82\xAC"), "\xE2\x82\xAC");
  EXPECT_EQ(decoder.finish(), "");
}

}  // namespace
}  // namespace pelmor::support
