/*
 * Turns TOML text into a document that pairs the tree of values read by toml++ with a list of
 * statements saying where each thing is written. toml_document_parse lets toml++ accept the text
 * first, and only then does StatementReader walk the same bytes, since the reader checks far less
 * than the full grammar. Its read and skip methods take the offset where an item starts and return
 * the offset just past it, or nothing once fail() has noted the place. Each statement begins where
 * the one before it ended, so together they cover the whole text, blank lines and comments
 * included. The lookups at the end answer from the tree, the statements or both.
 */
#include "toml_edit_document.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "ascii_characters.h"

namespace pelmor::support {

namespace {

// Deeper than toml++ accepts; only a guard for the recursion below.
constexpr int max_value_depth = 1024;

// Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over. In "é
// = ?" the question mark is at byte offset 5 and is reported as column 5, where counting bytes
// would give 6. `offset` must not lie beyond the text.
std::string describe_offset(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_begin = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t column = 1;
  for (std::size_t i = line_begin; i < offset; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return fmt::format("line {}, column {}", line, column);
}

bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '_' || c == '-';
}

// What a number, boolean, date or time can be made of.
bool is_scalar_char(char c) { return is_bare_key_char(c) || c == '+' || c == '.' || c == ':'; }

// The lead byte carries the highest bits and each byte after it six more: 0x20AC becomes E2 82 AC.
// The last branch relies on the caller having refused anything above 0x10FFFF.
void append_utf8(std::string& out, unsigned long code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Finds the statements of a text toml++ has accepted. Every step that meets something it does not
// expect gives up and leaves the offset in `failed_at`, so a gap between toml++ and this reader
// fails the parse instead of misplacing an edit.
class StatementReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit StatementReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<TomlStatement>> read();
  std::size_t failed_at() const { return failed_at_; }

 private:
  // Reads as '\0' past the end, so lookahead such as at(i + 2) needs no bounds check of its own.
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  // The end of the text counts as a line end, which is what stops the scanning loops there. A '\r'
  // counts only with '\n' after it.
  bool at_line_end(std::size_t i) const {
    return i >= text_.size() || text_[i] == '\n' || (text_[i] == '\r' && at(i + 1) == '\n');
  }
  // Must be called at a line end: whatever is not '\n' is taken for the two characters of "\r\n".
  std::size_t after_line_end(std::size_t i) const {
    if (i >= text_.size()) return text_.size();
    return text_[i] == '\n' ? i + 1 : i + 2;
  }
  std::size_t skip_blanks(std::size_t i) const {
    while (at(i) == ' ' || at(i) == '\t') ++i;
    return i;
  }
  std::size_t skip_comment(std::size_t i) const {
    while (!at_line_end(i)) ++i;
    return i;
  }
  // Clamped because a skipped escape can carry the offset past the end. Returning nullopt lets one
  // call serve methods with different optional results; callers pass the failure on without
  // calling fail() again, so the innermost place is the one reported.
  std::nullopt_t fail(std::size_t i) {
    failed_at_ = std::min(i, text_.size());
    return std::nullopt;
  }

  std::optional<std::size_t> finish_line(std::size_t i);
  std::optional<std::size_t> read_key(std::size_t i, TomlPath& key);
  std::optional<std::size_t> read_key_part(std::size_t i, std::string& part);
  std::optional<std::size_t> read_escape(std::size_t i, std::string& out);
  std::optional<std::size_t> skip_value(std::size_t i, int depth);
  std::optional<std::size_t> skip_multi_line_string(std::size_t i, char quote);
  std::optional<std::size_t> skip_string(std::size_t i, char quote);
  std::optional<std::size_t> skip_array(std::size_t i, int depth);
  std::optional<std::size_t> skip_inline_table(std::size_t i, int depth);
  std::optional<std::size_t> skip_scalar(std::size_t i);

  std::string_view text_;
  std::size_t failed_at_ = 0;
};

// After a header or a value: blanks, perhaps a comment, then the line break or the end.
std::optional<std::size_t> StatementReader::finish_line(std::size_t i) {
  i = skip_blanks(i);
  if (at(i) == '#') i = skip_comment(i);
  // Anything else left on the line, such as a second statement, is refused.
  if (!at_line_end(i)) return fail(i);
  return after_line_end(i);
}

// A dotted key; returns the end of its last part, before any blanks after it.
std::optional<std::size_t> StatementReader::read_key(std::size_t i, TomlPath& key) {
  for (;;) {
    std::string part;
    const auto end = read_key_part(i, part);
    if (!end) return std::nullopt;
    key.push_back(std::move(part));
    const std::size_t next = skip_blanks(*end);
    // Returns `end` and not `next`, so that the blanks before '=' or ']' stay outside the key: for
    // "a . b = 1" the parts are a and b and the end is offset 5.
    if (at(next) != '.') return end;
    i = skip_blanks(next + 1);
  }
}

// Bare and quoted spellings decode to the same text, so a, "a" and 'a' give equal paths, while
// "a.b" in quotes stays a single part with a dot in it. A quoted part may be empty, a bare one may
// not.
std::optional<std::size_t> StatementReader::read_key_part(std::size_t i, std::string& part) {
  if (at(i) == '\'') {
    const std::size_t close = text_.find('\'', i + 1);
    if (close == std::string_view::npos) return fail(i);
    part.assign(text_.substr(i + 1, close - i - 1));
    return close + 1;
  }
  if (at(i) == '"') {
    ++i;
    while (at(i) != '"') {
      // Also ends the loop at the end of the text, where at() never yields the closing quote.
      if (at_line_end(i)) return fail(i);
      if (at(i) == '\\') {
        const auto next = read_escape(i, part);
        if (!next) return std::nullopt;
        i = *next;
        continue;
      }
      part += text_[i++];
    }
    return i + 1;
  }
  const std::size_t begin = i;
  while (is_bare_key_char(at(i))) ++i;
  if (i == begin) return fail(i);
  part.assign(text_.substr(begin, i - begin));
  return i;
}

// `i` is at the backslash; the result is the offset after the whole escape.
std::optional<std::size_t> StatementReader::read_escape(std::size_t i, std::string& out) {
  const char kind = at(i + 1);
  switch (kind) {
    case 'b':
      out += '\b';
      return i + 2;
    case 't':
      out += '\t';
      return i + 2;
    case 'n':
      out += '\n';
      return i + 2;
    case 'f':
      out += '\f';
      return i + 2;
    case 'r':
      out += '\r';
      return i + 2;
    case '"':
      out += '"';
      return i + 2;
    case '\\':
      out += '\\';
      return i + 2;
    case 'u':
    case 'U': {
      const std::size_t digits = kind == 'u' ? 4 : 8;
      unsigned long code_point = 0;
      for (std::size_t d = 0; d < digits; ++d) {
        const char c = at(i + 2 + d);
        // A short escape fails here too, since neither the closing quote nor the '\0' past the end
        // is a hex digit.
        if (!is_hex_digit(c)) return fail(i);
        // Setting bit 0x20 turns an upper-case letter into its lower-case form: 'C' becomes 'c',
        // which gives 2 + 10 = 12.
        code_point = code_point * 16 + static_cast<unsigned long>(is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      // Surrogates are not characters and have no valid UTF-8 form.
      if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return fail(i);
      append_utf8(out, code_point);
      return i + 2 + digits;
    }
    default:
      return fail(i);
  }
}

std::optional<std::size_t> StatementReader::skip_value(std::size_t i, int depth) {
  if (depth > max_value_depth) return fail(i);
  const char c = at(i);
  if (c == '"' || c == '\'') {
    // Three quotes must be tested before one, or the first two would pass for an empty string and
    // the third would be left over.
    if (at(i + 1) == c && at(i + 2) == c) return skip_multi_line_string(i, c);
    return skip_string(i, c);
  }
  if (c == '[') return skip_array(i, depth);
  if (c == '{') return skip_inline_table(i, depth);
  return skip_scalar(i);
}

std::optional<std::size_t> StatementReader::skip_multi_line_string(std::size_t i, char quote) {
  for (i += 3; i < text_.size();) {
    // The escaped character is jumped over so that \" cannot count towards the closing quotes.
    // Literal strings have no escapes, so a backslash there is an ordinary character.
    if (quote == '"' && text_[i] == '\\') {
      i += 2;
      continue;
    }
    if (text_[i] == quote && at(i + 1) == quote && at(i + 2) == quote) {
      // Up to two quotes may stand just before the closing three: a run of three to five ends it.
      std::size_t run = 3;
      while (run < 5 && at(i + run) == quote) ++run;
      // For """a""""" the run is five: two quotes belong to the value and three close it.
      return i + run;
    }
    ++i;
  }
  return fail(i);
}

std::optional<std::size_t> StatementReader::skip_string(std::size_t i, char quote) {
  for (++i; at(i) != quote; ++i) {
    if (at_line_end(i)) return fail(i);
    // Together with the loop's own step this passes the escaped character, so \" does not end the
    // string. Nothing is decoded, because values come from toml++.
    if (quote == '"' && text_[i] == '\\') ++i;
  }
  return i + 1;
}

std::optional<std::size_t> StatementReader::skip_array(std::size_t i, int depth) {
  // Between elements: blanks, line breaks and comments.
  auto skip_space = [this](std::size_t j) {
    for (;;) {
      j = skip_blanks(j);
      if (at(j) == '#') j = skip_comment(j);
      // The test for the end must come first: at_line_end is true there as well and after_line_end
      // would no longer advance, so the loop would never finish.
      if (j >= text_.size() || !at_line_end(j)) return j;
      j = after_line_end(j);
    }
  };
  i = skip_space(i + 1);
  if (at(i) == ']') return i + 1;
  for (;;) {
    const auto end = skip_value(i, depth + 1);
    if (!end) return std::nullopt;
    i = skip_space(*end);
    if (at(i) == ']') return i + 1;
    if (at(i) != ',') return fail(i);
    i = skip_space(i + 1);
    // A comma may follow the last element, as in [1, 2,].
    if (at(i) == ']') return i + 1;
  }
}

// Between entries only blanks are passed, so a line break or a comma before '}' fails, unlike in
// an array. The keys are read just to get past them: entries of an inline table get no statements
// of their own.
std::optional<std::size_t> StatementReader::skip_inline_table(std::size_t i, int depth) {
  i = skip_blanks(i + 1);
  if (at(i) == '}') return i + 1;
  for (;;) {
    TomlPath key;
    const auto key_end = read_key(i, key);
    if (!key_end) return std::nullopt;
    i = skip_blanks(*key_end);
    if (at(i) != '=') return fail(i);
    const auto value_end = skip_value(skip_blanks(i + 1), depth + 1);
    if (!value_end) return std::nullopt;
    i = skip_blanks(*value_end);
    if (at(i) == '}') return i + 1;
    if (at(i) != ',') return fail(i);
    i = skip_blanks(i + 1);
  }
}

std::optional<std::size_t> StatementReader::skip_scalar(std::size_t i) {
  const std::size_t begin = i;
  while (is_scalar_char(at(i))) ++i;
  if (i == begin) return fail(i);
  // A date and a time may be separated by a space: 1979-05-27 07:32:00.
  const std::string_view word = text_.substr(begin, i - begin);
  // The length is tested first so that indexing word[4] and word[7] stays in range.
  const bool is_date = word.size() == 10 && word[4] == '-' && word[7] == '-' &&
                       std::all_of(word.begin(), word.begin() + 4, is_ascii_digit);
  // Two digits and a colon must follow the space, so "1979-05-27 # note" ends after the date.
  if (is_date && at(i) == ' ' && is_ascii_digit(at(i + 1)) && is_ascii_digit(at(i + 2)) && at(i + 3) == ':') {
    for (++i; is_scalar_char(at(i));) ++i;
  }
  return i;
}

std::optional<std::vector<TomlStatement>> StatementReader::read() {
  std::vector<TomlStatement> statements;
  std::set<TomlPath> arrays_of_tables;
  // Index of the header in force; empty for the keys before the first header.
  std::optional<std::size_t> section;
  TomlPath section_path;
  bool section_in_array = false;

  std::size_t i = text_.starts_with(toml_byte_order_mark) ? toml_byte_order_mark.size() : 0;
  // Stays 0 when a byte order mark is skipped, so the mark falls inside the first statement and no
  // byte is left uncovered.
  std::size_t line_begin = 0;
  while (i < text_.size()) {
    TomlStatement statement{.begin = line_begin, .table = section, .in_array_element = section_in_array};
    const std::size_t j = skip_blanks(i);
    if (at_line_end(j)) {
      statement.kind = TomlStatementKind::blank;
      statement.end = after_line_end(j);
    } else if (at(j) == '#') {
      statement.kind = TomlStatementKind::comment;
      statement.end = after_line_end(skip_comment(j));
    } else if (at(j) == '[') {
      const bool array = at(j + 1) == '[';
      statement.kind = array ? TomlStatementKind::array_header : TomlStatementKind::table_header;
      statement.key_begin = skip_blanks(j + (array ? 2 : 1));
      const auto key_end = read_key(statement.key_begin, statement.key);
      if (!key_end) return std::nullopt;
      statement.key_end = *key_end;
      std::size_t k = skip_blanks(*key_end);
      if (at(k) != ']' || (array && at(k + 1) != ']')) return fail(k);
      const auto end = finish_line(k + (array ? 2 : 1));
      if (!end) return std::nullopt;
      statement.end = *end;
      statement.path = statement.key;
      // A header names itself as its table, whereas blank lines and comments above it still carry
      // the section before.
      statement.table = statements.size();
      statement.in_array_element = false;
      // Only proper prefixes are looked up. After [[a]], the header [a.b] is inside an element of
      // a, but [[a]] itself is not, even when repeated.
      for (std::size_t n = 1; n < statement.path.size(); ++n) {
        if (arrays_of_tables.contains(
                TomlPath(statement.path.begin(), std::next(statement.path.begin(), std::ptrdiff_t(n))))) {
          statement.in_array_element = true;
        }
      }
      if (array) arrays_of_tables.insert(statement.path);
      section = statements.size();
      section_path = statement.path;
      // Keys below [[a]] do lie in an element, although their header is not marked so.
      section_in_array = statement.in_array_element || array;
    } else {
      statement.kind = TomlStatementKind::key_value;
      statement.key_begin = j;
      const auto key_end = read_key(j, statement.key);
      if (!key_end) return std::nullopt;
      statement.key_end = *key_end;
      const std::size_t equals = skip_blanks(*key_end);
      if (at(equals) != '=') return fail(equals);
      statement.value_begin = skip_blanks(equals + 1);
      const auto value_end = skip_value(statement.value_begin, 0);
      if (!value_end) return std::nullopt;
      statement.value_end = *value_end;
      const auto end = finish_line(*value_end);
      if (!end) return std::nullopt;
      statement.end = *end;
      statement.path = section_path;
      // Under [a.b] the key c.d gets the path a.b.c.d.
      statement.path.insert(statement.path.end(), statement.key.begin(), statement.key.end());
    }
    i = line_begin = statement.end;
    statements.push_back(std::move(statement));
  }
  // A text that is nothing but a byte order mark.
  if (statements.empty() && !text_.empty()) {
    statements.push_back({.kind = TomlStatementKind::blank, .begin = 0, .end = text_.size()});
  }
  return statements;
}

}  // namespace

// Text and statements are stored only after both readers succeeded, and the statement offsets
// index exactly the stored text.
std::expected<TomlDocument, std::string> toml_document_parse(std::string_view text) {
  TomlDocument document;
  try {
    document.values = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(fmt::format("{} at line {}, column {}", error.description(), error.source().begin.line,
                                       error.source().begin.column));
  }
  StatementReader reader(text);
  auto statements = reader.read();
  if (!statements) {
    return std::unexpected(fmt::format("unsupported TOML syntax at {}", describe_offset(text, reader.failed_at())));
  }
  document.text.assign(text);
  document.statements = std::move(*statements);
  return document;
}

const toml::node* toml_document_find(const TomlDocument& document, const TomlPath& path) {
  return toml_tree_find(document.values, path);
}

// Returns each key directly below `path` once; the list is empty when nothing or something other
// than a table is there. Keys written as statements come in the order they first appear, those of
// an inline table in the order toml++ iterates them.
std::vector<std::string> toml_document_keys(const TomlDocument& document, const TomlPath& path) {
  const toml::node* node = toml_document_find(document, path);
  if (node == nullptr || !node->is_table()) return {};
  std::vector<std::string> keys;
  // True for a key at `path` or above it, whose value must then contain the table: for path a.b,
  // the statement a = {b = {c = 1}} has path a.
  const auto writes_it_inline = [&path](const TomlStatement& statement) {
    return statement.kind == TomlStatementKind::key_value && !statement.in_array_element &&
           toml_path_starts_with(path, statement.path);
  };
  const bool written_inline = std::any_of(document.statements.begin(), document.statements.end(), writes_it_inline);
  if (written_inline) {
    for (const auto& [key, value] : *node->as_table()) keys.emplace_back(key.str());
    return keys;
  }
  for (const TomlStatement& statement : document.statements) {
    const bool names_something = statement.kind == TomlStatementKind::key_value ||
                                 statement.kind == TomlStatementKind::table_header ||
                                 statement.kind == TomlStatementKind::array_header;
    // Statements inside an array element are left out, since a path does not say which element is
    // meant.
    if (!names_something || statement.in_array_element) continue;
    if (statement.path.size() <= path.size() || !toml_path_starts_with(statement.path, path)) continue;
    // The part just below `path`, however deep the statement goes: for path a, both a.b.c = 1 and
    // [a.b.d] yield b, which is added once.
    const std::string& key = statement.path[path.size()];
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

}  // namespace pelmor::support
