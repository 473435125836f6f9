/*
 * Lays out a CommitContext as the user text of a request and cuts long texts to byte limits
 * without splitting a UTF-8 character. Both layouts share the same head and closing instruction
 * and differ in the middle, which holds either the staged diff or the joined summaries. Cutting
 * and splitting both rest on prefix_on_boundary, which steps back from a byte limit to the nearest
 * character start. Nothing is kept between calls.
 */
#include "ai/commit/commit_context_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace pelmor::ai {

namespace {

constexpr std::string_view truncation_mark = "\n[truncated]";

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of `text` of at most `length` bytes that ends on a character boundary.
std::string_view prefix_on_boundary(std::string_view text, std::size_t length) {
  // Returning here also keeps text[length] below within range. With the three bytes of "aé" and a
  // length of 2, text[2] continues the "é", so the length drops to 1 and "a" is left.
  if (length >= text.size()) return text;
  while (length > 0 && continues_character(text[length])) --length;
  return text.substr(0, length);
}

// Everything up to and including "Recent commit messages for style:\n{recent messages}".
std::string context_head(const CommitContext& context, std::string_view staged_files, std::string_view recent) {
  const std::string limit = context.subject_limit > 0 ? std::to_string(context.subject_limit) : "Disabled";
  // Only the number of excluded files goes into the text; their labels do not.
  return fmt::format(
      "Protected changes omitted: {}\nBranch: {}\nWorkflow: {}\nSubject limit: {}\nExisting Git-provided or user "
      "message:\n{}\n\nStaged files:\n{}\n\nRecent commit messages for style:\n{}",
      context.excluded_files.size(), context.branch, workflow_description(context.workflow), limit,
      context.existing_message.empty() ? std::string_view("None.") : std::string_view(context.existing_message),
      staged_files, recent);
}

std::string closing_instruction(const CommitContext& context) {
  if (context.subject_limit == 0) return "Now return only the commit message. Do not review or explain the changes.";
  return fmt::format(
      "Now return only the commit message. Keep its subject to no more than {} characters. Do not review or explain "
      "the changes.",
      context.subject_limit);
}

}  // namespace

std::string cut_with_mark(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The mark's 12 bytes come off the limit first, so a limit of 20 keeps at most 8 bytes of text.
  // A limit below 12 would wrap the unsigned subtraction and let the whole text through, hence the
  // precondition.
  std::string out(prefix_on_boundary(text, limit - truncation_mark.size()));
  out += truncation_mark;
  return out;
}

std::string render_commit_context(const CommitContext& context) {
  return fmt::format("{}\n\nStaged diff:\n{}\n\n{}",
                     context_head(context, context.staged_files, context.recent_messages), context.staged_diff,
                     closing_instruction(context));
}

std::string render_summary_context(const CommitContext& context, const std::vector<std::string>& summaries) {
  // The file list and recent messages are shortened only in this layout. The summaries go in
  // uncut, so the result has no fixed upper size; run_commit_provider measures it before sending.
  return fmt::format(
      "{}\n\nStaged change summaries:\n{}\n\n{}",
      context_head(context, cut_with_mark(context.staged_files, 1536), cut_with_mark(context.recent_messages, 2048)),
      fmt::join(summaries, "\n\n"), closing_instruction(context));
}

std::vector<std::string> split_text(std::string_view text, std::size_t maximum) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    if (text.size() <= maximum) {
      pieces.emplace_back(text);
      break;
    }
    std::string_view window = prefix_on_boundary(text, maximum);
    // A maximum smaller than the character at hand still moves on, by that one whole character.
    if (window.empty()) {
      // Without this step the empty window would remove nothing from the text and the loop would
      // never end.
      std::size_t length = 1;
      while (length < text.size() && continues_character(text[length])) ++length;
      window = text.substr(0, length);
    }
    // The line feed stays with the piece it closes, so the pieces join back to the exact text.
    // With a maximum of 6, "ab\ncdef\n" has the window "ab\ncde", which is cut back to "ab\n"; the
    // remaining "cdef\n" fits and becomes the last piece.
    if (const std::size_t line_end = window.rfind('\n'); line_end != std::string_view::npos) {
      window = window.substr(0, line_end + 1);
    }
    pieces.emplace_back(window);
    text.remove_prefix(window.size());
  }
  return pieces;
}

}  // namespace pelmor::ai
