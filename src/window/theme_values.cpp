/*
 * Decides value by value whether a theme may be used, without changing it. validate_theme compares
 * the mode, then hands each token to the check for its kind and returns at the first refusal.
 * Those checks work on a trimmed view, except is_rgb_colour, which expects its caller to have
 * trimmed; it splits the arguments at the commas and passes them to the number checks. Colours and
 * weights are parsed down to their ranges, while families and shadows are only held to a set of
 * characters. Nothing is shared between calls.
 */
#include "window/theme_values.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "support/white_space.h"

namespace pelmor::window {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Empty text is refused, which is what rejects a lone "+" and the empty middle part of
// "rgb(1,,3)".
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// Digits with an optional leading "+", any number of leading zeros; nothing when it is no such
// number or exceeds `limit`.
std::optional<unsigned> unsigned_number(std::string_view text, unsigned limit) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // The leading zeros are gone by now, so five digits mean at least 10000, above both limits used
  // in this file. Stopping here also keeps the sum below from overflowing on a long run of digits.
  // "00255" arrives as "255" and passes, "000" as "0".
  if (text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > limit) return std::nullopt;
  return value;
}

// A decimal floating-point number: optional sign, digits with an optional fraction (either side
// of the point may be empty, not both), an optional exponent; its value from 0 to 1.
bool alpha_in_range(std::string_view text) {
  // The shape is checked by hand first because from_chars would also accept words such as "inf"
  // and "nan". `rest` drops the sign for this scan only; `text` keeps it, so "-0.5" has a valid
  // shape and fails on its value at the end.
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  std::size_t i = 0;
  std::size_t digits = 0;
  bool whole_part_zero = true;
  while (i < rest.size() && is_ascii_digit(rest[i])) {
    whole_part_zero = whole_part_zero && rest[i] == '0';
    ++i, ++digits;
  }
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && is_ascii_digit(rest[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together: "1." and ".5" pass, "." alone does
  // not.
  if (digits == 0) return false;
  bool exponent_negative = false;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) exponent_negative = rest[i++] == '-';
    const std::size_t exponent_start = i;
    while (i < rest.size() && is_ascii_digit(rest[i])) ++i;
    // An "e" needs at least one digit after it, so "1e" and "1e+" are refused.
    if (i == exponent_start) return false;
  }
  if (i != rest.size()) return false;
  // from_chars takes no "+" (and, unlike strtod, no locale).
  const std::string_view number = text.starts_with('+') ? text.substr(1) : text;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // On this error from_chars leaves `value` untouched, still 0, so the range test at the end would
  // accept a huge number. The spelling decides instead: "1e400" is refused and "1e-400" accepted.
  if (error == std::errc::result_out_of_range) {
    // Too small for a double is zero; too large is far beyond 1.
    return exponent_negative || (whole_part_zero && number.find_first_of("eE") == std::string_view::npos);
  }
  if (error != std::errc{} || end != number.data() + number.size()) return false;
  return value >= 0.0 && value <= 1.0;
}

// Gives one part more than there are commas and keeps empty ones, so a missing or surplus argument
// shows up in the count or as an empty part. The parts are views into `text` and are valid only as
// long as its characters are.
std::vector<std::string_view> split_at_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = text.find(',');
    parts.push_back(support::trim_white_space(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

bool is_rgb_colour(std::string_view value, std::string_view function) {
  // The length of the name and its opening parenthesis: 4 for "rgb", 5 for "rgba".
  const std::size_t prefix = function.size() + 1;
  // The length test leaves room for the closing parenthesis and keeps the index after it in
  // bounds. Asked for "rgb", a value starting "rgba(" fails because an "a" stands where the
  // parenthesis should be. The name must match in case too.
  if (value.size() <= prefix || !value.starts_with(function) || value[function.size()] != '(' ||
      !value.ends_with(')')) {
    return false;
  }
  // The extra 1 drops the closing parenthesis: "rgba(1, 2, 3, .5)" has 17 characters, so 17 - 5 -
  // 1 = 11 remain, "1, 2, 3, .5".
  const auto parts = split_at_commas(value.substr(prefix, value.size() - prefix - 1));
  const bool with_alpha = function == "rgba";
  if (parts.size() != (with_alpha ? 4u : 3u)) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!unsigned_number(parts[i], 255)) return false;
  }
  return !with_alpha || alpha_in_range(parts[3]);
}

bool is_theme_colour(std::string_view value) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (trimmed.starts_with('#')) {
    // The sizes count the "#". The four-digit form with alpha has size 5 and is refused.
    if (trimmed.size() != 4 && trimmed.size() != 7 && trimmed.size() != 9) return false;
    for (char c : trimmed.substr(1)) {
      if (!is_hex_digit(c)) return false;
    }
    return true;
  }
  return is_rgb_colour(trimmed, "rgb") || is_rgb_colour(trimmed, "rgba");
}

bool is_font_family(std::string_view value) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (trimmed.empty()) return false;
  // Bytes outside ASCII match none of these ranges, so a family name with an accented letter is
  // refused. So is a line break inside the list, which the shadow check does allow.
  for (char c : trimmed) {
    const bool allowed = is_ascii_letter(c) || is_ascii_digit(c) || c == ' ' || c == '\t' || c == '\f' || c == '"' ||
                         c == '\'' || c == ',' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_font_weight(std::string_view value) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (trimmed == "default" || trimmed == "normal" || trimmed == "bold") return true;
  // The limit refuses 1000 and above as well as 901 to 999. The lower bound is needed because 0 is
  // also a multiple of 100; 450 fails on the remainder, and "0400" counts as 400.
  const auto weight = unsigned_number(trimmed, 900);
  return weight && *weight >= 100 && *weight % 100 == 0;
}

// With "+", "*" and "/" missing from the set, a length such as "calc(1px + 2px)" is refused.
bool is_css_shadow(std::string_view value) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (trimmed.empty()) return false;
  for (char c : trimmed) {
    const bool allowed = is_ascii_letter(c) || is_ascii_digit(c) || c == ' ' || c == '\t' || c == '\n' || c == '\f' ||
                         c == '\r' || c == '#' || c == '%' || c == '(' || c == ')' || c == ',' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

std::expected<void, std::string> validate_theme(const ThemeDefinition& theme, std::string_view expected_mode) {
  // The mode is compared exactly, without trimming, so " dark" does not match "dark".
  if (theme.mode != expected_mode) return std::unexpected("Theme mode must be " + std::string(expected_mode));
  const auto& b = theme.background;
  const auto& t = theme.text;
  const auto& a = theme.accent;
  const auto& s = theme.semantic;
  const auto& d = theme.diff;
  // The size has to grow with the list: an entry short would leave a null pointer at the end for
  // the loop to dereference. A new colour token goes unchecked until it is added here, and its
  // position decides which of several bad colours is reported.
  const std::array<const std::string*, 31> colours{&b.base,
                                                   &b.surface,
                                                   &b.elevated,
                                                   &b.hover,
                                                   &b.subtle,
                                                   &b.row_alternate,
                                                   &b.row_alternate_strong,
                                                   &theme.border.default_colour,
                                                   &theme.border.subtle,
                                                   &t.primary,
                                                   &t.secondary_strong,
                                                   &t.secondary,
                                                   &t.muted,
                                                   &t.on_accent,
                                                   &a.default_colour,
                                                   &a.hover,
                                                   &a.dim,
                                                   &a.selection_bg,
                                                   &a.selection_border,
                                                   &a.focus_ring,
                                                   &s.green,
                                                   &s.green_dim,
                                                   &s.red,
                                                   &s.red_dim,
                                                   &s.yellow,
                                                   &d.add_bg,
                                                   &d.add_text,
                                                   &d.add_border,
                                                   &d.del_bg,
                                                   &d.del_text,
                                                   &d.del_border};
  for (const std::string* colour : colours) {
    if (!is_theme_colour(*colour)) return std::unexpected("Invalid colour value: " + *colour);
  }
  // A theme without a font group gets through this loop and the next: "default" consists of plain
  // letters and is also one of the weight words.
  for (const std::string* family : {&theme.font.ui_family, &theme.font.mono_family}) {
    if (!is_font_family(*family)) return std::unexpected("Invalid font family value: " + *family);
  }
  for (const std::string* weight :
       {&theme.font.regular_weight, &theme.font.medium_weight, &theme.font.semibold_weight, &theme.font.bold_weight}) {
    if (!is_font_weight(*weight)) return std::unexpected("Invalid font weight value: " + *weight);
  }
  for (const std::string* shadow : {&theme.shadow.popover, &theme.shadow.dialog}) {
    if (!is_css_shadow(*shadow)) return std::unexpected("Invalid shadow value: " + *shadow);
  }
  return {};
}

}  // namespace pelmor::window
