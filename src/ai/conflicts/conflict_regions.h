#pragma once
// The conflict regions Git writes into a file it could not merge: an opening line of "<", the
// "ours" lines, an optional common-ancestor section after a line of "|", a separator of "=", the
// "theirs" lines and a closing line of ">". Markers are 7 characters or longer (a repository may set
// conflict-marker-size); one region uses one length throughout.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"

namespace pelmor::ai {

// Byte offsets into a file's text: start inclusive, end exclusive.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Lines before the opening and after the closing marker line that a region's context shows.
inline constexpr std::size_t conflict_context_lines = 12;

// One region. Every side holds whole lines as they stand in the file, each with its line feed and
// any carriage return before it.
struct ConflictRegion {
  std::string id;        // lower-case hexadecimal SHA-256 of "<start>:<end>:<original>"
  std::string context;   // the region with up to 12 whole lines on either side
  std::string original;  // opening marker line to closing marker line, both included
  std::string ours;
  std::string theirs;
  std::optional<std::string> ancestor;  // present, perhaps empty, when the region has that section
  ByteRange range;                      // of `original` in the text

  friend bool operator==(const ConflictRegion&, const ConflictRegion&) = default;
};

// The regions of `text` in file order. "noConflictMarkers" when there is none (an empty text
// included); "malformedConflict" for a region without separator, one never closed, a nested opening
// marker, a second separator or ancestor marker, an ancestor marker after the separator, or a line
// outside any region that starts with 7 or more "=", ">" or "|".
std::expected<std::vector<ConflictRegion>, AiError> parse_conflict_regions(std::string_view text);

// Whether `line` (without its line ending) starts with exactly `length` copies of `marker` and then
// ends, or, when a label is allowed, goes on with a white-space character.
bool marker_line(std::string_view line, char marker, std::size_t length, bool label_allowed);

}  // namespace pelmor::ai
