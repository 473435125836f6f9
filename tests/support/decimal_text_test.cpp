/*
 * Checks that parse_decimal_text takes the whole text as one decimal number or answers nothing,
 * whatever locale the process has set. Values a caller may not want, such as infinity, NaN and
 * negative zero, are still returned as read.
 */
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace pelmor::support {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(DecimalText, ReadsTheOneGrammarAndNothingAroundIt) {
  // A value out of range is not an error: 1e400 becomes infinity and 1e-400 becomes 0. An
  // exponent, by contrast, needs digits on both sides of its letter, so "e5" and "5e" are refused.
  const struct {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"0.000002", 0.000002},
      {"2e-6", 2e-6},
      {"2E+3", 2000},
      {"+8", 8},
      {"-1", -1},
      {"5.", 5},
      {".5", 0.5},
      {"007", 7},
      {"inf", infinity},
      {"-Infinity", -infinity},
      {"INF", infinity},
      {"1e400", infinity},
      {"1e-400", 0},
      // Not numbers.
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"5e", std::nullopt},
      {"5e+", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"++5", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal_text(c.text), c.value) << c.text;
  }
}

TEST(DecimalText, NotANumberAndNegativeZeroAreReadForTheCallerToJudge) {
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto value = parse_decimal_text(text);
    ASSERT_TRUE(value) << text;
    // NaN is unequal even to itself, so these texts could not stand in the table above, which
    // compares with ==.
    EXPECT_TRUE(std::isnan(*value)) << text;
  }
  const auto zero = parse_decimal_text("-0");
  ASSERT_TRUE(zero);
  // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(*zero >= 0 && std::signbit(*zero));
}

// A toolkit that takes LC_NUMERIC from the user's environment changes what strtod reads.
TEST(DecimalText, TheProcessLocaleChangesNothing) {
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  EXPECT_EQ(parse_decimal_text("2.5"), 2.5);
  EXPECT_EQ(parse_decimal_text("2,5"), std::nullopt);
  // The locale belongs to the whole process, so it is put back before the skip below can return.
  // The checks above are EXPECTs, which do not leave the test early.
  std::setlocale(LC_NUMERIC, before.c_str());
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma on this machine";
}

}  // namespace
}  // namespace pelmor::support
