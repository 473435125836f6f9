#include "version_order.h"

#include <charconv>
#include <cstdint>

namespace pelmor::git::inprocess {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run at the start of `text`, taken off it.
std::string_view take_run(std::string_view& text) {
  const bool digits = is_digit(text.front());
  std::size_t length = 1;
  while (length < text.size() && is_digit(text[length]) == digits) ++length;
  const std::string_view run = text.substr(0, length);
  text.remove_prefix(length);
  return run;
}

std::uint64_t number_of(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() ? value : 0;
}

}  // namespace

std::strong_ordering version_cmp(std::string_view left, std::string_view right) {
  while (true) {
    if (left.empty()) return right.empty() ? std::strong_ordering::equal : std::strong_ordering::less;
    if (right.empty()) return std::strong_ordering::greater;
    const std::string_view left_run = take_run(left);
    const std::string_view right_run = take_run(right);
    if (is_digit(left_run.front()) && is_digit(right_run.front())) {
      if (const auto order = number_of(left_run) <=> number_of(right_run); order != 0) return order;
      continue;
    }
    // string_view compares its bytes as unsigned char.
    if (const auto order = left_run.compare(right_run) <=> 0; order != 0) return order;
  }
}

}  // namespace pelmor::git::inprocess
