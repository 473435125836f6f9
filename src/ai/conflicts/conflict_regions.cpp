/*
 * Turns a file's text into conflict regions in one forward walk over its lines. The text is first
 * cut into byte ranges, one for each line; at an opening marker a second scan finds the region's
 * other marker lines by index, and a builder copies the sides out by byte offset. The walk then
 * resumes after the closing line, so regions do not overlap. One malformed region or stray marker
 * fails the whole text, and no partial list is returned.
 */
#include "ai/conflicts/conflict_regions.h"

#include <algorithm>

#include "support/crypto.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

constexpr std::size_t shortest_marker = 7;

struct Line {
  std::size_t start = 0;
  std::size_t end = 0;  // after the line feed, when there is one
};

// Lines end after each line feed; a last stretch without one is a line unless it is empty.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    // One past the line feed, so the ranges join without gaps: "a\nb" gives {0, 2} and {2, 3}.
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back({start, end});
    start = end;
  }
  return lines;
}

// The line without every trailing line feed and carriage return, in any mix.
std::string_view marker_text(std::string_view text, const Line& line) {
  std::string_view marker = text.substr(line.start, line.end - line.start);
  while (!marker.empty() && (marker.back() == '\n' || marker.back() == '\r')) marker.remove_suffix(1);
  return marker;
}

// Counts the copies of `marker` at the start; a text made of nothing else counts in full.
std::size_t leading(std::string_view text, char marker) {
  const std::size_t end = text.find_first_not_of(marker);
  return end == std::string_view::npos ? text.size() : end;
}

std::unexpected<AiError> malformed() { return std::unexpected(ai_error(error_code::malformed_conflict)); }

std::string slice(std::string_view text, std::size_t start, std::size_t end) {
  return std::string(text.substr(start, end - start));
}

// These are indices into the line list, not byte offsets. `base` is the ancestor marker's line.
struct RegionLines {
  std::size_t open = 0;
  std::optional<std::size_t> base;
  std::size_t separator = 0;
  std::size_t close = 0;
};

// The region opened at line `open` with markers of `length`, up to its closing line.
std::expected<RegionLines, AiError> find_region_end(std::string_view text, const std::vector<Line>& lines,
                                                    std::size_t open, std::size_t length) {
  RegionLines region{.open = open};
  bool separated = false;
  for (std::size_t i = open + 1; i < lines.size(); ++i) {
    const std::string_view marker = marker_text(text, lines[i]);
    // Any run of 7 or more is refused here, not just one of this region's length, so a nested
    // region with a different marker size is caught too.
    if (leading(marker, '<') >= shortest_marker) return malformed();
    // From here on only runs of exactly the opening's length count: in a region opened with 9
    // characters, a line of 7 "=" is content.
    if (marker_line(marker, '|', length, true)) {
      if (separated || region.base) return malformed();
      region.base = i;
    } else if (marker_line(marker, '=', length, false)) {
      if (separated) return malformed();
      separated = true;
      region.separator = i;
    } else if (marker_line(marker, '>', length, true)) {
      if (!separated) return malformed();
      region.close = i;
      return region;
    }
  }
  return malformed();
}

ConflictRegion build_region(std::string_view text, const std::vector<Line>& lines, const RegionLines& at) {
  const std::size_t ours_end = lines[at.base.value_or(at.separator)].start;
  // The context is clamped to the file, and the comparison keeps the unsigned subtraction from
  // wrapping: an opening at line index 20 starts it at 8, one at index 5 starts it at 0.
  ConflictRegion region{
      .context = slice(text, lines[at.open >= conflict_context_lines ? at.open - conflict_context_lines : 0].start,
                       lines[std::min(at.close + conflict_context_lines, lines.size() - 1)].end),
      .original = slice(text, lines[at.open].start, lines[at.close].end),
      .ours = slice(text, lines[at.open].end, ours_end),
      .theirs = slice(text, lines[at.separator].end, lines[at.close].start),
      .range = {lines[at.open].start, lines[at.close].end},
  };
  if (at.base) region.ancestor = slice(text, lines[*at.base].end, lines[at.separator].start);
  // The offsets are hashed with the text, so two identical regions in one file get different ids.
  // A region also gets a new id when an edit above it shifts its bytes.
  region.id = support::hex_lower(support::sha256(std::to_string(region.range.start) + ":" +
                                                 std::to_string(region.range.end) + ":" + region.original));
  return region;
}

}  // namespace

bool marker_line(std::string_view line, char marker, std::size_t length, bool label_allowed) {
  if (line.size() < length || leading(line, marker) != length) return false;
  if (line.size() == length) return true;
  // "<<<<<<< HEAD" passes for length 7 and "<<<<<<<HEAD" does not. Where no label is allowed, only
  // the bare run passes.
  return label_allowed && support::white_space_length_at_start(line.substr(length)) > 0;
}

std::expected<std::vector<ConflictRegion>, AiError> parse_conflict_regions(std::string_view text) {
  const std::vector<Line> lines = split_lines(text);
  std::vector<ConflictRegion> regions;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view marker = marker_text(text, lines[i]);
    if (marker.empty()) continue;
    const std::size_t opening = leading(marker, '<');
    if (opening >= shortest_marker && marker_line(marker, '<', opening, true)) {
      auto region = find_region_end(text, lines, i, opening);
      if (!region) return std::unexpected(std::move(region.error()));
      regions.push_back(build_region(text, lines, *region));
      // The loop's increment then moves past the closing line; otherwise the region's own
      // separator would be read as a stray marker.
      i = region->close;
      continue;
    }
    // Outside a region a stray marker makes the whole file suspect, even a heading's underline.
    if (leading(marker, '=') >= shortest_marker || leading(marker, '>') >= shortest_marker ||
        leading(marker, '|') >= shortest_marker) {
      return malformed();
    }
  }
  if (regions.empty()) return std::unexpected(ai_error(error_code::no_conflict_markers));
  return regions;
}

}  // namespace pelmor::ai
