/*
 * Parses, prints and orders semantic versions. The parser works on a view that shrinks from the
 * front: read_number and expect_dot take the three numbers and their dots, and read_identifiers
 * splits what follows "-" and "+". Each helper returns an error text, which parse_semantic_version
 * passes on at once. The order goes from the numbers to the pre-release and then the build
 * identifiers, and equality is defined through it, so the two cannot disagree.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <limits>

namespace pelmor::update {
namespace {

using Failure = std::unexpected<std::string>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_character(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty identifier as well, but read_identifiers lets none through.
bool is_numeric(std::string_view identifier) { return std::ranges::all_of(identifier, is_digit); }

// Takes the leading digits off `text` and returns their value; after a failure `text` is
// unchanged. A lone "0" is accepted, "01" is not.
std::expected<std::uint64_t, std::string> read_number(std::string_view& text, std::string_view what) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  if (length == 0) {
    if (text.empty()) return Failure("unexpected end of input while parsing " + std::string(what));
    return Failure("unexpected character '" + std::string(1, text[0]) + "' while parsing " + std::string(what));
  }
  if (length > 1 && text[0] == '0') return Failure("invalid leading zero in " + std::string(what));
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161 a next digit of 5
    // still fits and gives the largest 64-bit number, while 6 lowers the bound to
    // 1844674407370955160 and fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return Failure("value of " + std::string(what) + " exceeds u64::MAX");
    }
    value = value * 10 + digit;
  }
  text.remove_prefix(length);
  return value;
}

std::expected<void, std::string> expect_dot(std::string_view& text, std::string_view after) {
  if (text.empty()) return Failure("unexpected end of input while parsing " + std::string(after));
  if (text[0] != '.') {
    return Failure("unexpected character '" + std::string(1, text[0]) + "' after " + std::string(after));
  }
  text.remove_prefix(1);
  return {};
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers have no leading zero.
std::expected<std::vector<std::string>, std::string> read_identifiers(std::string_view text, bool pre_release) {
  const std::string what = pre_release ? "pre-release identifier" : "build metadata";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  // The end of the text closes an identifier just as a dot does, so "rc.1" gives "rc" and "1",
  // while "", "rc." and "a..b" each fail on an empty segment.
  while (true) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '.') {
      if (!is_identifier_character(text[end])) {
        return Failure("unexpected character '" + std::string(1, text[end]) + "' while parsing " + what);
      }
      ++end;
    }
    const std::string_view identifier = text.substr(start, end - start);
    if (identifier.empty()) return Failure("empty identifier segment in " + what);
    // Only wholly numeric identifiers are held to this: "01" is refused and "0a1" accepted. Build
    // metadata may keep its leading zeros.
    if (pre_release && identifier.size() > 1 && identifier[0] == '0' && is_numeric(identifier)) {
      return Failure("invalid leading zero in " + what);
    }
    identifiers.emplace_back(identifier);
    if (end == text.size()) return identifiers;
    start = end + 1;
  }
}

// Compares digit strings without converting them, since identifiers have no length limit and might
// not fit an integer.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view digits) {
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    return digits;
  };
  const std::string_view x = significant(a), y = significant(b);
  // Without leading zeros the longer string is the larger number, so "10" is above "9"; at equal
  // length character order is numeric order.
  if (x.size() != y.size()) return x.size() <=> y.size();
  if (const auto order = x.compare(y) <=> 0; order != 0) return order;
  // Keeps "07" and "7" distinct, with "07" greater. Among parsed versions this can arise only in
  // build metadata, as the parser refuses such zeros in a pre-release.
  return a.size() <=> b.size();  // equal values: the one written with more leading zeros is greater
}

// Identifier by identifier: numeric ones by value and below alphanumeric ones, which compare in
// ASCII order; a list that is a prefix of the other is less.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_numeric = is_numeric(a[i]), b_numeric = is_numeric(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_numeric && b_numeric) {
      order = compare_numbers(a[i], b[i]);
    } else if (a_numeric != b_numeric) {
      order = a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    // The first difference decides, so list length counts only when all shared positions are
    // equal: "rc.2" is above "rc.1.5", and "rc.1.5" above "rc.1".
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  if (text.empty()) return Failure(std::string("empty string, expected a semver version"));
  SemanticVersion version;
  std::string_view rest = text;
  auto major = read_number(rest, "major version number");
  if (!major) return Failure(std::move(major.error()));
  if (auto dot = expect_dot(rest, "major version number"); !dot) return Failure(std::move(dot.error()));
  auto minor = read_number(rest, "minor version number");
  if (!minor) return Failure(std::move(minor.error()));
  if (auto dot = expect_dot(rest, "minor version number"); !dot) return Failure(std::move(dot.error()));
  auto patch = read_number(rest, "patch version number");
  if (!patch) return Failure(std::move(patch.error()));
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  // Looked for before the pre-release is read, because "+" is no identifier character and the
  // pre-release must stop short of it.
  const std::size_t plus = rest.find('+');
  if (rest.starts_with('-')) {
    // For "1.2.3-rc.1+5" the rest is "-rc.1+5" and the plus is at 5, so four characters from
    // position 1 give "rc.1". Without a plus the text is taken to its end.
    auto identifiers = read_identifiers(rest.substr(1, plus == std::string_view::npos ? plus : plus - 1), true);
    if (!identifiers) return Failure(std::move(identifiers.error()));
    version.pre_release = std::move(*identifiers);
  } else if (!rest.empty() && !rest.starts_with('+')) {
    return Failure("unexpected character '" + std::string(1, rest[0]) + "' after patch version number");
  }
  // A hyphen after the plus belongs to the build metadata: "1.2.3+a-b" has the build identifier
  // "a-b" and no pre-release. A second plus is refused as an unexpected character.
  if (plus != std::string_view::npos) {
    auto identifiers = read_identifiers(rest.substr(plus + 1), false);
    if (!identifiers) return Failure(std::move(identifiers.error()));
    version.build = std::move(*identifiers);
  }
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  // Writes the lead before the first identifier and dots between the others; an empty list adds
  // nothing, so no stray "-" or "+" appears.
  const auto append = [&](char lead, const std::vector<std::string>& identifiers) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) text += (i == 0 ? lead : '.') + identifiers[i];
  };
  append('-', version.pre_release);
  append('+', version.build);
  return text;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // Must come before the list comparison, which would put the empty list first and so rank 1.0.0
  // below 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0) return order;
  // A version with build metadata is above the same one without it: 1.2.3+1 is greater than 1.2.3.
  return compare_identifiers(a.build, b.build);
}

bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }

}  // namespace pelmor::update
