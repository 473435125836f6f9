/*
 * Parses a date-time strictly from left to right and turns it into seconds since the Unix epoch.
 * Reader holds the unread text and the first failure; parse_rfc3339_seconds calls its steps in the
 * order of the format and looks at the failure before it computes anything. The calendar helpers
 * then turn the date into a day count, to which the time of day is added and from which the offset
 * is taken.
 */
#include "update/rfc3339.h"

#include <array>
#include <optional>

namespace pelmor::update {
namespace {

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(std::int64_t year, int month) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // The year is counted from March, so that a leap day falls at its end; January and February
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted first to round down: January of
  // year 0 becomes year -1, era -1, year 399 of that era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // March is month 0 here and January month 10. For 1970-01-01 the shifted year is 1969, so era 4,
  // year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 gives 0.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Reads the text from the front; after the first failure every step does nothing, so the reading
// is written straight and checked once.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // The fixed-width decimal number at the front, within [low, high]; 0 after a failure.
  int number(std::size_t width, int low, int high, std::string_view component) {
    if (failure_) return 0;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (i >= rest_.size() || rest_[i] < '0' || rest_[i] > '9') {
        fail("the '" + std::string(component) + "' component could not be parsed");
        return 0;
      }
      value = value * 10 + (rest_[i] - '0');
    }
    // The digits are taken off only after the range check, so a failure leaves the text where it
    // was.
    if (value < low || value > high) {
      fail("the '" + std::string(component) + "' component is out of range");
      return 0;
    }
    rest_.remove_prefix(width);
    return value;
  }

  // One of the accepted characters.
  char literal(std::string_view accepted) {
    if (failure_) return '\0';
    if (rest_.empty() || accepted.find(rest_[0]) == std::string_view::npos) {
      fail("a character literal was not valid");
      return '\0';
    }
    const char taken = rest_[0];
    rest_.remove_prefix(1);
    return taken;
  }

  // Takes `c` when it comes next.
  bool skip(char c) {
    if (failure_ || !rest_.starts_with(c)) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // The digits of a fraction of a second, of which there is at least one.
  void fraction() {
    std::size_t digits = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') ++digits;
    if (digits == 0) fail("the 'subsecond' component could not be parsed");
    rest_.remove_prefix(digits);
  }

  void fail(std::string text) {
    // Keeps the first failure, so the message names the component where reading stopped.
    if (!failure_) failure_ = std::move(text);
  }
  const std::optional<std::string>& failure() const { return failure_; }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  std::optional<std::string> failure_;
};

}  // namespace

std::expected<std::int64_t, std::string> parse_rfc3339_seconds(std::string_view text) {
  Reader reader(text);
  const int year = reader.number(4, 0, 9999, "year");
  reader.literal("-");
  const int month = reader.number(2, 1, 12, "month");
  reader.literal("-");
  const int day = reader.number(2, 1, 31, "day");
  // After a failure `month` may be 0, which would index before the table in days_in_month; hence
  // the failure is checked first.
  if (!reader.failure() && day > days_in_month(year, month)) reader.fail("the 'day' component is out of range");
  reader.literal("Tt");
  const int hour = reader.number(2, 0, 23, "hour");
  reader.literal(":");
  const int minute = reader.number(2, 0, 59, "minute");
  reader.literal(":");
  const int second = reader.number(2, 0, 59, "second");
  if (reader.skip('.')) reader.fraction();
  std::int64_t offset = 0;
  // After a failure skip() returns false, so this branch is entered, but its steps do nothing and
  // the offset stays 0.
  if (!reader.skip('Z') && !reader.skip('z')) {
    const bool behind = reader.literal("+-") == '-';
    const int offset_hour = reader.number(2, 0, 23, "offset hour");
    reader.literal(":");
    const int offset_minute = reader.number(2, 0, 59, "offset minute");
    offset = std::int64_t{offset_hour * 3600 + offset_minute * 60} * (behind ? -1 : 1);
  }
  if (!reader.failure() && !reader.rest().empty()) reader.fail("unexpected trailing characters");
  if (reader.failure()) return std::unexpected(*reader.failure());
  // The offset is subtracted because local time runs ahead of UTC when it is positive:
  // 12:00:00+02:00 has offset 7200 and becomes 10:00:00 UTC.
  return days_from_civil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second -
         offset;
}

}  // namespace pelmor::update
