#include "history_replies.h"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "support/json_record.h"
#include "support/text_lines.h"
#include "support/white_space.h"

namespace pelmor::git {
namespace {

// The trailer rules are git's own (its trailer parser, as `git log` and `git interpret-trailers`
// use it), so that both backends and git name the same lines: ASCII white space, '#' comments.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_blank_line(std::string_view line) { return std::ranges::all_of(line, is_ascii_space); }

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_trailer_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Where the key's colon is: key characters, then at most blanks, then ':'; npos when the line has
// no key. A key starts the line, so a colon at 0 is no separator either.
std::size_t separator_of(std::string_view line) {
  bool blank_seen = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c == ':') return at == 0 ? std::string_view::npos : at;
    if (!blank_seen && is_trailer_key_character(c)) continue;
    if (at != 0 && (c == ' ' || c == '\t')) {
      blank_seen = true;
      continue;
    }
    break;
  }
  return std::string_view::npos;
}

bool is_comment(std::string_view line) { return line.starts_with('#'); }

// The lines at the end that git leaves out before it looks for trailers: comments, empty lines and
// an old "Conflicts:" list of a merge, from where their last run begins.
std::size_t end_before_ignored_lines(const std::vector<std::string_view>& lines) {
  std::size_t run = std::string_view::npos;
  bool in_conflicts = false;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    if (is_comment(line) || line.empty()) {
      if (run == std::string_view::npos) run = at;
    } else if (line == "Conflicts:") {
      in_conflicts = true;
      if (run == std::string_view::npos) run = at;
    } else if (in_conflicts && line.starts_with('\t')) {
    } else {
      run = std::string_view::npos;
      in_conflicts = false;
    }
  }
  return run == std::string_view::npos ? lines.size() : run;
}

// Where the trailer block of lines [0, end) starts, or npos: the last paragraph when its lines are
// all trailers, or when one of them is a trailer git writes itself and a quarter or more are
// trailers. A line that starts with a blank continues the line above it.
std::size_t trailer_block_start(const std::vector<std::string_view>& lines, std::size_t end) {
  bool only_blank = true;
  bool written_by_git = false;
  std::size_t trailer_lines = 0, other_lines = 0, continuations = 0;
  const auto decide = [&](std::size_t start) {
    other_lines += continuations;
    if (written_by_git && trailer_lines * 3 >= other_lines) return start;
    if (trailer_lines > 0 && other_lines == 0) return start;
    return std::string_view::npos;
  };
  for (std::size_t at = end; at-- > 0;) {
    const std::string_view line = lines[at];
    if (is_comment(line)) {
      other_lines += continuations;
      continuations = 0;
      continue;
    }
    if (is_blank_line(line)) {
      if (only_blank) continue;
      return decide(at + 1);
    }
    only_blank = false;
    if (line.starts_with("Signed-off-by: ") || line.starts_with("(cherry picked from commit ")) {
      ++trailer_lines;
      continuations = 0;
      written_by_git = true;
    } else if (separator_of(line) != std::string_view::npos && !is_ascii_space(line.front())) {
      ++trailer_lines;
      continuations = 0;
    } else if (is_ascii_space(line.front())) {
      ++continuations;
    } else {
      other_lines += 1 + continuations;
      continuations = 0;
    }
  }
  // The body's first line follows the blank line after the subject.
  return only_blank ? std::string_view::npos : decide(0);
}

// A folded value on one line: each line break and the blanks after it become one space.
std::string unfolded(std::string_view value) {
  std::string out;
  for (std::size_t at = 0; at < value.size();) {
    const char c = value[at++];
    if (c != '\n') {
      out.push_back(c);
      continue;
    }
    while (at < value.size() && is_ascii_space(value[at])) ++at;
    out.push_back(' ');
  }
  return std::string(trim_ascii(out));
}

// The trailers of the block's lines; a line of the block without a key is not one.
std::vector<CommitTrailer> block_trailers(std::span<const std::string_view> block) {
  std::vector<std::string> entries;
  bool continues_trailer = false;
  for (const std::string_view line : block) {
    if (continues_trailer && !line.empty() && is_ascii_space(line.front())) {
      entries.back().append("\n").append(line);
      continue;
    }
    entries.emplace_back(line);
    continues_trailer = separator_of(line) != std::string_view::npos;
  }
  std::vector<CommitTrailer> trailers;
  for (const std::string& entry : entries) {
    const std::size_t colon = separator_of(entry);
    if (is_comment(entry) || colon == std::string_view::npos) continue;
    trailers.push_back({.key = std::string(trim_ascii(std::string_view(entry).substr(0, colon))),
                        .value = unfolded(std::string_view(entry).substr(colon + 1))});
  }
  return trailers;
}

// The lines [from, to) without blank lines at either end, joined.
std::string joined_text(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  while (from < to && support::is_blank(lines[from])) ++from;
  while (to > from && support::is_blank(lines[to - 1])) --to;
  std::string text;
  for (std::size_t at = from; at < to; ++at) {
    if (at != from) text.push_back('\n');
    text.append(lines[at]);
  }
  return text;
}

}  // namespace

void order_ref_decorations(std::vector<CommitRefDecoration>& decorations) {
  // std::string compares its bytes as unsigned char: the byte order the page expects.
  const auto key = [](const CommitRefDecoration& d) { return std::tie(d.kind, d.name); };
  std::ranges::sort(decorations, std::ranges::less{}, key);
  const auto repeated = std::ranges::unique(decorations);
  decorations.erase(repeated.begin(), repeated.end());
}

SignatureStatus signature_status_of_check_letter(std::string_view letter) {
  using enum SignatureStatus;
  if (letter.size() != 1) return none;
  switch (letter.front()) {
    case 'G':
      return verified;
    case 'U':
      return unknown_trust;
    case 'X':
      return expired_signature;
    case 'Y':
      return expired_key;
    case 'R':
      return revoked_key;
    case 'E':
      return unknown_key;
    case 'B':
      return bad;
    default:
      return none;
  }
}

CommitBodyParts split_commit_body(std::string_view body) {
  const std::vector<std::string_view> lines = support::split_lines(body);
  const std::size_t end = end_before_ignored_lines(lines);
  const std::size_t start = trailer_block_start(lines, end);
  if (start == std::string_view::npos) return {.text = joined_text(lines, 0, lines.size())};
  CommitBodyParts parts{.text = joined_text(lines, 0, start),
                        .trailers = block_trailers(std::span(lines).subspan(start, end - start))};
  // What git left out at the end (an old merge's list of conflicts, say) stays in the text.
  if (std::string tail = joined_text(lines, end, lines.size()); !tail.empty())
    parts.text += (parts.text.empty() ? "" : "\n\n") + tail;
  return parts;
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const std::vector<git::CommitHistoryItem>&);
template std::string write_json(const std::vector<git::CommitVerification>&);
template std::string write_json(const git::CommitDetails&);
template std::string write_json(const std::vector<git::CommitFileItem>&);
template std::string write_json(const git::CommitMarkers&);
template std::string write_json(const std::optional<git::CommitMessageRecovery>&);

}  // namespace pelmor::support
