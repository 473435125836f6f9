/*
 * Edits a parsed TOML document by splicing its text, so lines an edit does not touch keep their
 * comments and layout. An edit finds the statements it needs, builds the tree it expects and hands
 * byte splices to commit_checked, which parses the new text and replaces the document once it
 * reads back right. A plain one-line value skips that full parse: its text is swapped and later
 * offsets are shifted. Work in several steps runs on a copy that is moved in at the end. Statement
 * indexes and offsets go stale with an edit and must be looked up again after it.
 */
#include "toml_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor::support {

namespace {

using Kind = TomlStatementKind;
using Result = std::expected<void, std::string>;

// Statements [first, last) of a document.
struct StatementRange {
  std::size_t first = 0;
  std::size_t last = 0;
};

// Bytes [begin, end) of the text give way to `text`.
struct Splice {
  // Offsets count in the text as it was before the edit. Equal begin and end insert, and an empty
  // text deletes.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text{};
};

// Where a new key goes: before statement `at` (the end of the text when it is the statement count).
struct KeyPlace {
  std::size_t at = 0;
  TomlPath key{};             // as written there, relative to the section
  bool new_header = false;    // the table has no header yet and gets one above the key
  bool before_block = false;  // a comment or header follows: keep a blank line before it
};

bool is_header(const TomlStatement& statement) {
  return statement.kind == Kind::table_header || statement.kind == Kind::array_header;
}

std::string describe(const TomlPath& path) { return path.empty() ? "the root table" : toml_render_key_path(path); }

// The reason can itself be such a message: a map replacement wraps the failure of the step that
// stopped it, so the paths read from the outside in.
std::unexpected<std::string> failure(std::string_view action, const TomlPath& path, std::string_view reason) {
  return std::unexpected(fmt::format("cannot {} {}: {}", action, describe(path), reason));
}

// Needs a path with at least one step, since end() - 1 of an empty one is undefined; callers turn
// the root away first.
TomlPath parent_of(const TomlPath& path) { return {path.begin(), path.end() - 1}; }

TomlPath child_of(TomlPath path, std::string_view key) {
  path.emplace_back(key);
  return path;
}

std::string line_ending_of(std::string_view text) {
  // The first line break speaks for the whole text, even where later ones differ. A text without
  // any gets "\n".
  const std::size_t newline = text.find('\n');
  return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::string with_line_ending(std::string_view text, std::string_view line_ending) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The "\r" of a pair is dropped here and the "\n" then writes the whole ending; kept, it would
    // turn "\r\n" into "\r\r\n". A "\r" that stands alone is copied.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      out += line_ending;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where statement `index` starts, past a byte order mark; the end of the text for the count.
std::size_t offset_of(const TomlDocument& document, std::size_t index) {
  if (index >= document.statements.size()) return document.text.size();
  // Text put in front of the first statement has to follow the mark, which means something only as
  // the very first bytes.
  if (index == 0 && document.text.starts_with(toml_byte_order_mark)) return toml_byte_order_mark.size();
  return document.statements[index].begin;
}

std::string_view text_of(const TomlDocument& document, std::size_t begin, std::size_t end) {
  // The view points into document.text, so it must be copied or used up before the document is
  // edited.
  return std::string_view(document.text).substr(begin, end - begin);
}

// The last line has no line break of its own.
bool ends_unterminated(const TomlDocument& document) {
  // A text that holds nothing but the mark has no line that could lack its end.
  const std::size_t mark = document.text.starts_with(toml_byte_order_mark) ? toml_byte_order_mark.size() : 0;
  return document.text.size() > mark && document.text.back() != '\n';
}

// The first of the comment lines directly above statement `index`, or `index` itself.
std::size_t comments_above(const TomlDocument& document, std::size_t index) {
  while (index > 0 && document.statements[index - 1].kind == Kind::comment) --index;
  // A blank line stops the walk: a comment set apart by one does not move or go with the
  // statement.
  return index;
}

// One past the last statement of the section that `header` starts (the root's for none): the
// comment lines above the next header belong to that header, not to this section.
std::size_t section_end(const TomlDocument& document, std::optional<std::size_t> header) {
  const std::size_t count = document.statements.size();
  std::size_t next = header ? *header + 1 : 0;
  while (next < count && !is_header(document.statements[next])) ++next;
  // With [a], x = 1, a blank, a comment and [b] as statements 0 to 4, next is 4 and the section of
  // [a] ends at 3: the blank line is still its own, the comment is not. The walk back cannot pass
  // the header, which is no comment.
  return next == count ? count : comments_above(document, next);
}

TomlPath section_path(const TomlDocument& document, const TomlStatement& statement) {
  // The table member is the index of the header the statement stands under; without one it belongs
  // to the root, whose path is empty.
  return statement.table ? document.statements[*statement.table].path : TomlPath{};
}

// The `key = value` that writes `path` itself.
std::optional<std::size_t> find_key_value(const TomlDocument& document, const TomlPath& path) {
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    // Keys inside elements of an array of tables are passed over, because several elements may
    // hold the same key and a path does not say which is meant.
    if (statement.kind == Kind::key_value && !statement.in_array_element && statement.path == path) return i;
  }
  return std::nullopt;
}

// The `key = value` whose inline value holds `path`.
std::optional<std::size_t> find_enclosing_key_value(const TomlDocument& document, const TomlPath& path) {
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    // The statement's path must be strictly shorter. For a.b.c this finds a = { b = { c = 1 } } or
    // a.b = { c = 1 }, but not a.b.c = 1, which is find_key_value's to find.
    if (statement.kind == Kind::key_value && !statement.in_array_element && statement.path.size() < path.size() &&
        toml_path_starts_with(path, statement.path)) {
      return i;
    }
  }
  return std::nullopt;
}

// True when the path is written inline, as a whole value or as a part of one. A table made by a
// header or by dotted keys gives false.
bool written_as_value(const TomlDocument& document, const TomlPath& path) {
  return find_key_value(document, path) || find_enclosing_key_value(document, path);
}

// Every header at or below `path`, in order; those inside its array elements too.
std::vector<std::size_t> headers_under(const TomlDocument& document, const TomlPath& path) {
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    if (is_header(statement) && toml_path_starts_with(statement.path, path)) headers.push_back(i);
  }
  return headers;
}

// Removes `path` from `tree` as reading `document` without it would: a table that only the removed
// part made (no header of its own) goes too.
void erase_as_written(const TomlDocument& document, toml::table& tree, const TomlPath& path) {
  toml_tree_erase(tree, path);
  // With b.c = 1 as the one line under [a], removing a.b.c leaves a.b empty and without a header,
  // so it goes too; a is then empty as well but has its header, and the climb ends there. Without
  // this the expected tree would hold an empty a.b that the parsed text lacks, and the commit
  // would fail.
  for (TomlPath table = parent_of(path); !table.empty(); table = parent_of(table)) {
    const toml::node* node = toml_tree_find(tree, table);
    if (node == nullptr || !node->is_table() || !node->as_table()->empty()) return;
    const bool has_header =
        std::any_of(document.statements.begin(), document.statements.end(), [&](const TomlStatement& statement) {
          return statement.kind == Kind::table_header && statement.path == table;
        });
    if (has_header) return;
    toml_tree_erase(tree, table);
  }
}

std::vector<StatementRange> merged(std::vector<StatementRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const StatementRange& a, const StatementRange& b) { return a.first < b.first; });
  std::vector<StatementRange> out;
  for (const StatementRange& range : ranges) {
    // Ranges that only touch are joined too: [2, 4) and [4, 6) become [2, 6). The result is sorted
    // and has gaps between its ranges, which lets it become splices.
    if (!out.empty() && range.first <= out.back().last) {
      out.back().last = std::max(out.back().last, range.last);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

// Widens a removal so that it leaves no doubled blank line and no blank line at the end.
StatementRange tidied(const TomlDocument& document, StatementRange range) {
  const auto& statements = document.statements;
  // A removal that reaches the end takes the blank lines above it along, as nothing is left below
  // for them to set apart.
  if (range.last == statements.size()) {
    while (range.first > 0 && statements[range.first - 1].kind == Kind::blank) --range.first;
    return range;
  }
  // Whether the lines after the removal would start a block. If statement 1 goes from between
  // blanks 0 and 2, the range [1, 2) grows to [1, 3) and one blank line stays. Below a key the
  // blank line is kept, since it still separates that key from what follows.
  const bool opens_block =
      range.first == 0 || statements[range.first - 1].kind == Kind::blank || is_header(statements[range.first - 1]);
  if (statements[range.last].kind == Kind::blank && opens_block) ++range.last;
  return range;
}

std::vector<Splice> removals(const TomlDocument& document, std::vector<StatementRange> ranges) {
  std::vector<StatementRange> widened;
  // Joined before widening, so that neighbours removed together are judged by what surrounds them
  // both.
  for (const StatementRange& range : merged(std::move(ranges))) widened.push_back(tidied(document, range));
  std::vector<Splice> splices;
  // Widening can make ranges meet again. In four statements with blanks at 0 and 2 and removed
  // keys at 1 and 3, they grow to [1, 3) and [2, 4), which as splices would overlap.
  for (const StatementRange& range : merged(std::move(widened))) {
    splices.push_back({offset_of(document, range.first), offset_of(document, range.last), {}});
  }
  return splices;
}

// Every statement that writes something at or below `path`, with the comment lines above it.
std::vector<StatementRange> ranges_under(const TomlDocument& document, const TomlPath& path) {
  // The ranges may overlap, as a header's range holds the keys below it that are also listed by
  // themselves. They have to go through merged() before they become splices.
  std::vector<StatementRange> ranges;
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    if (!toml_path_starts_with(statement.path, path)) continue;
    if (is_header(statement)) {
      ranges.push_back({comments_above(document, i), section_end(document, i)});
    } else if (statement.kind == Kind::key_value && !statement.in_array_element) {
      ranges.push_back({comments_above(document, i), i + 1});
    }
  }
  return ranges;
}

// What goes before new lines put in front of statement `at`: a line break for an unterminated last
// line, and a blank line where the new lines would otherwise cling to what is above them.
std::string separator_before(const TomlDocument& document, std::size_t at, bool with_comments, bool with_header,
                             std::string_view line_ending) {
  std::string out;
  // This break only ends the line above and makes no blank line. After an unterminated x = 1, a
  // new key gets one break, while a new header gets this one and another from the switch.
  if (at == document.statements.size() && ends_unterminated(document)) out += line_ending;
  if (at == 0) return out;
  switch (document.statements[at - 1].kind) {
    case Kind::blank:
      break;
    case Kind::comment:
      // Without a blank line the comment above would pass for one about the new lines, and
      // comments_above would later move or remove it with them.
      out += line_ending;
      break;
    case Kind::key_value:
      // A bare key joins the keys above it; one that brings comments, or a header, is set off.
      if (with_comments || with_header) out += line_ending;
      break;
    case Kind::table_header:
    case Kind::array_header:
      // A key may stand right under its header, even with comments of its own.
      if (with_header) out += line_ending;
      break;
  }
  return out;
}

// The text of the sections of `source` that `headers` start, each with the comment lines above it
// (the first one's only when `first_comments`), without blank lines at the end.
std::string sections_text(const TomlDocument& source, const std::vector<std::size_t>& headers, bool first_comments,
                          std::string_view line_ending) {
  // Expects at least one header, in document order: front() and back() are read without a check.
  std::vector<StatementRange> ranges;
  for (const std::size_t header : headers) {
    // Leaves out the comments of the first section when the caller keeps those already standing in
    // the document.
    const bool bare = header == headers.front() && !first_comments;
    ranges.push_back({bare ? header : comments_above(source, header), section_end(source, header)});
  }
  // Sections that follow each other become one range, so the text between them is copied once and
  // as it stands.
  ranges = merged(std::move(ranges));
  StatementRange& last = ranges.back();
  while (last.last > last.first + 1 && source.statements[last.last - 1].kind == Kind::blank) --last.last;
  std::string text;
  for (const StatementRange& range : ranges) {
    text += text_of(source, offset_of(source, range.first), offset_of(source, range.last));
  }
  // The source's last line may have no end, and whatever is put after this text must start on a
  // new line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return with_line_ending(text, line_ending);
}

// Makes the splices, parses the result and has `check` give where it reads back wrong, if anywhere.
template <typename Check>
Result commit_checked(TomlDocument& document, std::vector<Splice> splices, const Check& check) {
  // The splices may come in any order but must not overlap: a begin before the previous end would
  // make the length taken by text_of wrap round and copy text twice.
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  std::string text;
  std::size_t at = 0;
  for (const Splice& splice : splices) {
    // The new text is built beside the old one, so all offsets keep their meaning while it grows.
    // For "abc" and a splice of [1, 2) to "X" the pieces are "a", "X" and "c".
    text += text_of(document, at, splice.begin);
    text += splice.text;
    at = splice.end;
  }
  text += text_of(document, at, document.text.size());
  auto parsed = toml_document_parse(text);
  if (!parsed) return std::unexpected("the edited text does not parse (" + parsed.error() + ")");
  // Catches an edit that is valid TOML but means something else, such as a key that landed in the
  // wrong section.
  if (std::optional<TomlPath> difference = check(parsed->values)) {
    return std::unexpected("the edited text reads back differently at " + describe(*difference));
  }
  // Text, statements and values change together, and only here; on the failures above the document
  // is as it was.
  document = std::move(*parsed);
  return {};
}

Result commit(TomlDocument& document, std::vector<Splice> splices, const toml::table& expected) {
  return commit_checked(document, std::move(splices),
                        [&](const toml::table& values) { return toml_tree_difference(values, expected); });
}

// The comment lines directly above the `key = value` that writes `path`, as written.
std::string comments_of_value(const TomlDocument& document, const TomlPath& path) {
  const auto index = find_key_value(document, path);
  if (!index) return {};
  const std::size_t begin = offset_of(document, comments_above(document, *index));
  // Copied out, because callers remove the value, and these lines with it, before they use them.
  return std::string(text_of(document, begin, offset_of(document, *index)));
}

// The statement in front of which new sections go.
std::size_t section_insert_point(const TomlDocument& document, const TomlSectionPlace& place) {
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    if (!is_header(statement)) continue;
    // The document's order decides, not the order of place.before: the first header at or below
    // one of these paths is the spot, above its comments. If none is found, or the list is empty,
    // the sections go at the end.
    for (const TomlPath& before : place.before) {
      if (toml_path_starts_with(statement.path, before)) return comments_above(document, i);
    }
  }
  return document.statements.size();
}

// Puts `body`, whole sections, in front of statement `at`, set off by blank lines.
Result insert_sections(TomlDocument& document, std::size_t at, std::string body, const toml::table& expected) {
  const std::string line_ending = line_ending_of(document.text);
  std::string text = separator_before(document, at, true, true, line_ending) + body;
  // The body ends with a line break, so one more makes a blank line between it and the block
  // below.
  if (at < document.statements.size() && document.statements[at].kind != Kind::blank) text += line_ending;
  const std::size_t offset = offset_of(document, at);
  return commit(document, {{offset, offset, std::move(text)}}, expected);
}

// toml_document_insert_table, with comment lines to stand above the new sections.
Result insert_table_at(TomlDocument& document, const TomlPath& path, const TomlDocument* reference,
                       const TomlSectionPlace& place, const std::string& comments) {
  if (path.empty()) return failure("insert", path, "it is not a key");
  if (toml_document_find(document, path) != nullptr) return failure("insert", path, "it is already there");
  // Without this a path through a scalar, such as a.b where a = 1, would get a header that clashes
  // with the value.
  if (!toml_tree_reachable(document.values, path)) return failure("insert", path, "it lies inside a value");
  const std::string line_ending = line_ending_of(document.text);
  toml::table expected = document.values;
  std::string body = comments;
  if (reference != nullptr) {
    const toml::node* model = toml_document_find(*reference, path);
    const std::vector<std::size_t> headers = headers_under(*reference, path);
    // A table that the reference writes inline or with dotted keys alone has no section text to
    // copy, so it is refused here; insert_like tells those forms apart before it calls.
    if (model == nullptr || !model->is_table() || headers.empty() || written_as_value(*reference, path)) {
      return failure("insert", path, "the reference holds no section there");
    }
    toml_tree_set(expected, path, *model);
    body += sections_text(*reference, headers, true, line_ending);
  } else {
    // With no reference, the new table is a header and nothing more, and the expected tree holds
    // an empty table to match.
    toml_tree_set(expected, path, toml::table{});
    body += "[" + toml_render_key_path(path) + "]" + line_ending;
  }
  auto done = insert_sections(document, section_insert_point(document, place), std::move(body), expected);
  if (!done) return failure("insert", path, done.error());
  return {};
}

// Whether a value is neither a table nor an array of tables: such a value cannot meet a header or
// dotted key elsewhere in the text, so what it means depends on its own text only.
bool is_plain_value(const toml::node& value) {
  if (value.is_table()) return false;
  const toml::array* array = value.as_array();
  // This looks at the elements, not at how they are written, so an inline array of tables counts
  // as not plain too.
  return array == nullptr || !array->is_array_of_tables();
}

// Gives statement `index` the plain value `value`, already rendered as `text` on one line: the
// rest of the document stays as it is, and means what it meant, so only the new value is read back.
Result replace_plain_value(TomlDocument& document, std::size_t index, const TomlPath& path, const toml::node& value,
                           const std::string& text) {
  toml::table parsed;
  try {
    // Parsed under a key of its own, so the cost does not grow with the size of the document.
    parsed = toml::parse("value = " + text);
  } catch (const toml::parse_error& error) {
    return std::unexpected("the edited text does not parse (" + std::string(error.description()) + ")");
  }
  const toml::node* read = parsed.get("value");
  // Tested before anything is changed, so a failure leaves the document whole.
  if (read == nullptr || !toml_values_equal(*read, value)) {
    return std::unexpected("the edited text reads back differently at " + describe(path));
  }
  TomlStatement& statement = document.statements[index];
  // Copied before the statement changes: shift has to measure from the old end, also once
  // value_end is new.
  const std::size_t begin = statement.value_begin;
  const std::size_t end = statement.value_end;
  document.text.replace(begin, end - begin, text);
  // In "a = 10", "b = 2", one per line, the first value is [4, 6). Writing 500 there moves
  // value_end to 7, and the statement's end goes from 7 to 7 - 6 + 4 + 3 = 8, which is also where
  // b now begins. Subtracting first keeps the unsigned arithmetic from going below zero when the
  // new text is shorter.
  const auto shift = [&](std::size_t& offset) {
    if (offset >= end) offset = offset - end + begin + text.size();
  };
  statement.value_end = begin + text.size();
  shift(statement.end);
  // Earlier statements lie wholly before the value, so their offsets stand.
  for (std::size_t later = index + 1; later < document.statements.size(); ++later) {
    TomlStatement& moved = document.statements[later];
    for (std::size_t* offset :
         {&moved.begin, &moved.end, &moved.key_begin, &moved.key_end, &moved.value_begin, &moved.value_end}) {
      shift(*offset);
    }
  }
  // Keeps the tree in step with the text and offsets, which no parse refreshes on this route.
  toml_tree_set(document.values, path, *read);
  return {};
}

// Rewrites the inline value of key-value statement `index` as it reads in `expected`.
Result rewrite_inline_value(TomlDocument& document, std::size_t index, const toml::table& expected) {
  const TomlStatement& statement = document.statements[index];
  // The statement's path must still be in the expected tree, as the result is used without a
  // check. Callers change something strictly below it, so it is. The whole value is rendered anew,
  // not just the part that changed.
  const toml::node* value = toml_tree_find(expected, statement.path);
  const std::string text = with_line_ending(toml_render_value(*value), line_ending_of(document.text));
  return commit(document, {{statement.value_begin, statement.value_end, text}}, expected);
}

// Tries the places in turn: the root, the table's own header, dotted keys that make the table,
// then headers below it. Without a value when none of them fits.
std::optional<KeyPlace> place_key(const TomlDocument& document, const TomlPath& path) {
  const auto& statements = document.statements;
  const TomlPath table = parent_of(path);
  if (table.empty()) {
    std::optional<std::size_t> last;
    std::optional<std::size_t> first_header;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      // A key without a table stands above the first header. New root keys must stay there too,
      // since a key below a header belongs to that header's table.
      if (statements[i].kind == Kind::key_value && !statements[i].table) last = i;
      if (is_header(statements[i]) && !first_header) first_header = i;
    }
    // Right after the last root key, so comments and blank lines that follow it stay below the new
    // key.
    if (last) return KeyPlace{.at = *last + 1, .key = path};
    if (first_header) return KeyPlace{.at = comments_above(document, *first_header), .key = path, .before_block = true};
    return KeyPlace{.at = statements.size(), .key = path};
  }
  const TomlPath key{path.back()};
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].kind != Kind::table_header || statements[i].in_array_element || statements[i].path != table) {
      continue;
    }
    std::size_t at = i + 1;
    // Only keys move the place forward, so it ends up after the section's last key, or right under
    // the header when there is none. Blank lines and comments at the end of the section stay
    // below.
    for (std::size_t j = i + 1; j < statements.size() && statements[j].table == i; ++j) {
      if (statements[j].kind == Kind::key_value) at = j + 1;
    }
    return KeyPlace{.at = at, .key = key};
  }
  // A table made by dotted keys (a.b = 1 makes a): after its last key, dotted the same way.
  for (std::size_t i = statements.size(); i-- > 0;) {
    const TomlStatement& statement = statements[i];
    if (statement.kind != Kind::key_value || statement.in_array_element) continue;
    if (statement.path.size() <= table.size() || !toml_path_starts_with(statement.path, table)) continue;
    const TomlPath section = section_path(document, statement);
    // The section has to lie above the table for a dotted key in it to reach the table.
    if (section.size() >= table.size()) continue;
    // For a.b.c where [a] holds b.x = 1, the table is a.b and the section a, one step long.
    // Dropping that step leaves b.c, to be written after b.x.
    const auto below_section = path.begin() + static_cast<std::ptrdiff_t>(section.size());
    return KeyPlace{.at = i + 1, .key = TomlPath(below_section, path.end())};
  }
  // A table known only from the headers below it: its own header goes above the first of them.
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const TomlStatement& statement = statements[i];
    if (is_header(statement) && !statement.in_array_element && toml_path_starts_with(statement.path, table)) {
      // For a.x where just [a.b] exists, this puts [a] and x above [a.b], which TOML allows since
      // a was not defined by a header of its own.
      return KeyPlace{.at = comments_above(document, i), .key = key, .new_header = true, .before_block = true};
    }
  }
  return std::nullopt;
}

}  // namespace

Result toml_document_set_value(TomlDocument& document, const TomlPath& path, const toml::node& value) {
  const toml::node* present = toml_document_find(document, path);
  if (path.empty() || present == nullptr) return failure("set", path, "there is no value there");
  // An equal value keeps its text, so another spelling of the same value is not rewritten.
  if (toml_values_equal(*present, value)) return {};
  const auto index = find_key_value(document, path);
  if (index && is_plain_value(*present) && is_plain_value(value)) {
    const std::string text = toml_render_value(value);
    // A value rendered over several lines, and tables and arrays of tables, take the full parse
    // below instead.
    if (text.find('\n') == std::string::npos) {
      auto done = replace_plain_value(document, *index, path, value, text);
      if (!done) return failure("set", path, done.error());
      return {};
    }
  }
  toml::table expected = document.values;
  toml_tree_set(expected, path, value);
  if (index) {
    const TomlStatement& statement = document.statements[*index];
    const std::string text = with_line_ending(toml_render_value(value), line_ending_of(document.text));
    auto done = commit(document, {{statement.value_begin, statement.value_end, text}}, expected);
    if (!done) return failure("set", path, done.error());
    return {};
  }
  // The path is part of an inline value and has no statement of its own, so the value around it is
  // rewritten.
  if (const auto enclosing = find_enclosing_key_value(document, path)) {
    auto done = rewrite_inline_value(document, *enclosing, expected);
    if (!done) return failure("set", path, done.error());
    return {};
  }
  return failure("set", path, "it is a table written as a section, not a value");
}

Result toml_document_insert_value(TomlDocument& document, const TomlPath& path, const toml::node& value,
                                  const TomlDocument* reference) {
  if (path.empty()) return failure("insert", path, "it is not a key");
  if (toml_document_find(document, path) != nullptr) return failure("insert", path, "it is already there");
  const toml::node* table = toml_document_find(document, parent_of(path));
  if (table == nullptr || !table->is_table()) return failure("insert", path, "its table is missing");
  toml::table expected = document.values;
  toml_tree_set(expected, path, value);
  // Inside an inline value there is no line to place, so the reference's comments and spacing have
  // no part here.
  if (const auto index = find_enclosing_key_value(document, path)) {
    auto done = rewrite_inline_value(document, *index, expected);
    if (!done) return failure("insert", path, done.error());
    return {};
  }
  const auto place = place_key(document, path);
  if (!place) return failure("insert", path, "its table is written where no key can go");

  const std::string line_ending = line_ending_of(document.text);
  std::string comments;
  std::string indent;
  std::string key = toml_render_key_path(place->key);
  std::string between = " = ";
  std::string after;
  // Where the reference writes the same path, its line is the pattern: comments above, indent, key
  // spelling, the space around the equals sign and what follows the value. The value itself comes
  // from the caller.
  const auto model = reference ? find_key_value(*reference, path) : std::nullopt;
  if (model) {
    const TomlStatement& line = reference->statements[*model];
    const std::size_t line_begin = offset_of(*reference, *model);
    const std::size_t comments_begin = offset_of(*reference, comments_above(*reference, *model));
    comments = with_line_ending(text_of(*reference, comments_begin, line_begin), line_ending);
    indent = text_of(*reference, line_begin, line.key_begin);
    // The spelling fits only when both write the key relative to the same depth. If the reference
    // has b.c under [a] but the key goes under [a.b] here, the rendered c is used.
    if (line.key == place->key) key = text_of(*reference, line.key_begin, line.key_end);
    between = text_of(*reference, line.key_end, line.value_begin);
    // What follows the value on its line, such as a comment. Its line break is cut off, because
    // this document's own ending is added below.
    std::string_view rest = text_of(*reference, line.value_end, line.end);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    after = rest;
  }

  // A new header stands above the key's comments, so the separator has to set off the header and
  // not just the key.
  std::string text = separator_before(document, place->at, !comments.empty(), place->new_header, line_ending);
  if (place->new_header) text += "[" + toml_render_key_path(parent_of(path)) + "]" + line_ending;
  text += comments + indent + key + between;
  text += with_line_ending(toml_render_value(value), line_ending);
  text += after + line_ending;
  const bool block_follows =
      place->at < document.statements.size() && document.statements[place->at].kind != Kind::blank;
  // The new line would otherwise touch the comment or header below it, and comments_above stops
  // only at a statement that is not a comment.
  if (place->before_block && block_follows) text += line_ending;
  const std::size_t offset = offset_of(document, place->at);
  auto done = commit(document, {{offset, offset, std::move(text)}}, expected);
  if (!done) return failure("insert", path, done.error());
  return {};
}

Result toml_document_insert_table(TomlDocument& document, const TomlPath& path, const TomlDocument* reference,
                                  const TomlSectionPlace& place) {
  return insert_table_at(document, path, reference, place, {});
}

Result toml_document_remove(TomlDocument& document, const TomlPath& path) {
  if (path.empty()) return failure("remove", path, "the root table stays");
  if (!toml_tree_reachable(document.values, path)) return failure("remove", path, "it lies inside a value");
  // Nothing there counts as done, so callers may remove without looking first. The test above
  // comes before it, so a path that runs through a scalar is still an error.
  if (toml_document_find(document, path) == nullptr) return {};
  toml::table expected = document.values;
  auto done = [&] {
    if (const auto index = find_enclosing_key_value(document, path)) {
      // Just the path is erased: an inline table left empty by this is still written by its key
      // and stays as an empty table.
      toml_tree_erase(expected, path);
      return rewrite_inline_value(document, *index, expected);
    }
    // Here the emptied parents may vanish with the text, so the expected tree must lose them as
    // well.
    erase_as_written(document, expected, path);
    return commit(document, removals(document, ranges_under(document, path)), expected);
  }();
  if (!done) return failure("remove", path, done.error());
  return {};
}

namespace {

// The first [[path]] header that is not inside another array's element.
std::optional<std::size_t> first_array_header(const TomlDocument& document, const TomlPath& path) {
  for (std::size_t i = 0; i < document.statements.size(); ++i) {
    const TomlStatement& statement = document.statements[i];
    if (statement.kind == Kind::array_header && !statement.in_array_element && statement.path == path) return i;
  }
  return std::nullopt;
}

// The first path where the two trees differ, passing over what lies at `path`; copying a tree
// to compare it whole would cost about as much as the parse it checks.
std::optional<TomlPath> difference_outside(const toml::table& left, const toml::table& right, const TomlPath& path) {
  TomlPath at;
  const toml::table* from_left = &left;
  const toml::table* from_right = &right;
  // Goes down the path one level at a time. For a.b it compares all root keys except a, then all
  // keys of a except b.
  for (const std::string& step : path) {
    for (const auto& [key, value] : *from_left) {
      if (key.str() == step) continue;
      const toml::node* other = from_right->get(key.str());
      if (other == nullptr) return child_of(at, key.str());
      if (auto difference = toml_tree_difference(value, *other, child_of(at, key.str()))) return difference;
    }
    // Keys in both trees were compared above; what is left to find is a key that the right tree
    // alone has.
    for (const auto& [key, value] : *from_right) {
      if (key.str() != step && !from_left->contains(key.str())) return child_of(at, key.str());
    }
    at.push_back(step);
    // Stops before looking at the last step, whose value is the part allowed to differ.
    if (at.size() == path.size()) break;
    const toml::node* next_left = from_left->get(step);
    const toml::node* next_right = from_right->get(step);
    // Both trees are expected to hold tables down to the path's last step; if either does not,
    // that step is reported as the difference.
    if (next_left == nullptr || next_right == nullptr || !next_left->is_table() || !next_right->is_table()) return at;
    from_left = next_left->as_table();
    from_right = next_right->as_table();
  }
  return std::nullopt;
}

// The splices that put `text`, whole [[path]] sections, in place of the sections under `path`, the
// first of which is statement `first`: under its comment lines, the others removed.
std::vector<Splice> splices_in_place(const TomlDocument& document, const TomlPath& path, std::size_t first,
                                     std::string text) {
  std::vector<StatementRange> ranges = ranges_under(document, path);
  for (StatementRange& range : ranges) {
    // The range of the first section starts at its comment lines. Moving the start to the header
    // itself keeps those lines in the document.
    if (range.last > first && range.first <= first) range.first = first;
  }
  // Sections of the array that stand one after another now form a single range and are replaced in
  // one go.
  ranges = merged(std::move(ranges));
  std::vector<Splice> splices;
  // The merged ranges do not overlap: one at most starts at `first`.
  const auto own = std::ranges::find(ranges, first, &StatementRange::first);
  if (own != ranges.end()) {
    // The replaced range took in the blank lines that ended the section, so one is put back before
    // the next block.
    if (own->last < document.statements.size() && document.statements[own->last].kind != Kind::blank) {
      text += line_ending_of(document.text);
    }
    splices.push_back({offset_of(document, own->first), offset_of(document, own->last), std::move(text)});
  }
  // Sections of the array that stand elsewhere. With [[p]] at 0, [q] at 3 and [[p]] at 6 of nine
  // statements, the ranges are [0, 3) and [6, 9): the new text takes the first, and the second is
  // removed.
  std::vector<StatementRange> others;
  std::ranges::copy_if(ranges, std::back_inserter(others),
                       [first](const StatementRange& range) { return range.first != first; });
  for (Splice& splice : removals(document, std::move(others))) splices.push_back(std::move(splice));
  return splices;
}

}  // namespace

Result toml_document_replace_array_of_tables(TomlDocument& document, const TomlPath& path, const TomlDocument& source,
                                             const TomlSectionPlace& place) {
  if (path.empty()) return failure("replace", path, "it is not a key");
  if (!toml_tree_reachable(document.values, path) || !toml_tree_reachable(source.values, path)) {
    return failure("replace", path, "it lies inside a value");
  }
  const toml::node* wanted = toml_document_find(source, path);
  if (wanted == nullptr) return toml_document_remove(document, path);
  const toml::node* present = toml_document_find(document, path);
  if (present != nullptr && toml_values_equal(*present, *wanted)) return {};
  if (written_as_value(source, path)) {
    if (written_as_value(document, path)) return toml_document_set_value(document, path, *wanted);
    // Two edits, each checked and committed alone. On a copy, a failed insertion does not leave
    // the document with the array removed.
    TomlDocument work = document;
    if (auto done = toml_document_remove(work, path); !done) return done;
    if (auto done = toml_document_insert_value(work, path, *wanted); !done) return done;
    document = std::move(work);
    return {};
  }
  if (!wanted->is_array()) return failure("replace", path, "the source holds no array of tables there");

  const std::string line_ending = line_ending_of(document.text);
  const std::vector<std::size_t> source_headers = headers_under(source, path);
  const std::optional<std::size_t> first = first_array_header(document, path);
  toml::table expected = document.values;
  toml_tree_set(expected, path, *wanted);
  if (!first) {
    TomlDocument work = document;
    // Read before the removal, which takes these lines away with the value. They go above the
    // comments that the source brings.
    std::string body = comments_of_value(work, path);
    if (auto done = toml_document_remove(work, path); !done) return done;
    body += sections_text(source, source_headers, true, line_ending);
    // The tree expected here comes from the untouched document, so this check covers the removal
    // and the insertion together.
    if (auto done = insert_sections(work, section_insert_point(work, place), std::move(body), expected); !done) {
      return failure("replace", path, done.error());
    }
    document = std::move(work);
    return {};
  }
  // The document's comments above its first section stay, so the source's comments for its first
  // section are left out; later sections bring theirs.
  auto done = commit(
      document, splices_in_place(document, path, *first, sections_text(source, source_headers, false, line_ending)),
      expected);
  if (!done) return failure("replace", path, done.error());
  return {};
}

Result toml_document_replace_sections(TomlDocument& document, const TomlPath& path, std::string_view sections,
                                      const std::function<bool(const toml::node&)>& reads_back) {
  if (path.empty()) return failure("replace", path, "it is not a key");
  const std::optional<std::size_t> first = first_array_header(document, path);
  // The new text takes the place of existing sections, so there must be one to mark the spot.
  if (!first) return failure("replace", path, "the document holds no [[section]] there");
  const std::string line_ending = line_ending_of(document.text);
  std::string text = with_line_ending(sections, line_ending);
  // Without an end of its own, the last new line would run into the header that follows.
  if (!text.empty() && text.back() != '\n') text += line_ending;
  auto done = commit_checked(document, splices_in_place(document, path, *first, std::move(text)),
                             [&](const toml::table& values) -> std::optional<TomlPath> {
                               // No expected tree exists for text given by the caller. The
                               // caller's test judges the array, and everything outside it must
                               // equal the old values, which are still in the document while this
                               // runs.
                               const toml::node* written = toml_tree_find(values, path);
                               if (written == nullptr || !written->is_array() || !reads_back(*written)) return path;
                               return difference_outside(values, document.values, path);
                             });
  if (!done) return failure("replace", path, done.error());
  return {};
}

namespace {

// Declared ahead because insert_like and make_exact call each other.
Result make_exact(TomlDocument& work, const TomlPath& path, const TomlDocument& source, const TomlSectionPlace& place);

// Adds `path` to `work` in the form `source` writes it, new sections under `comments`.
Result insert_like(TomlDocument& work, const TomlPath& path, const TomlDocument& source, const TomlSectionPlace& place,
                   const std::string& comments = {}) {
  // The path must exist in the source, as the node is used without a check.
  const toml::node* wanted = toml_document_find(source, path);
  if (written_as_value(source, path)) return toml_document_insert_value(work, path, *wanted);
  if (wanted->is_array()) return toml_document_replace_array_of_tables(work, path, source, place);
  // Copies the source's sections with their own comments, below those passed in.
  if (!headers_under(source, path).empty()) return insert_table_at(work, path, &source, place, comments);
  // A table the source makes with dotted keys only: an empty section, then its keys one by one.
  if (auto done = insert_table_at(work, path, nullptr, place, comments); !done) return done;
  // The table now exists, so make_exact goes on to its keys and does not come back here for the
  // same path.
  return make_exact(work, path, source, place);
}

// Makes the table at the path hold what the source's table holds, changing as little text as it
// can: extra keys go first, then the source's keys are set, added or, for tables, handled the same
// way one level down. Each step commits by itself, so a failure can leave the work half changed;
// the caller must pass a copy.
Result make_exact(TomlDocument& work, const TomlPath& path, const TomlDocument& source, const TomlSectionPlace& place) {
  const toml::node* wanted_node = toml_document_find(source, path);
  // Null both when the source lacks the path and when it holds something other than a table there.
  const toml::table* wanted = wanted_node ? wanted_node->as_table() : nullptr;
  const bool wanted_empty = wanted == nullptr || wanted->empty();
  const toml::node* present = toml_document_find(work, path);
  if (present == nullptr) return wanted == nullptr ? Result{} : insert_like(work, path, source, place);
  if (!present->is_table() || written_as_value(work, path)) {
    const bool source_inline = wanted == nullptr || written_as_value(source, path);
    // An inline table stays inline when the source's is inline too, or when nothing is to be in
    // it; its line and comments are kept, and without a source table it becomes an empty one.
    if (present->is_table() && (source_inline || wanted_empty)) {
      const toml::table empty;
      return toml_document_set_value(work, path, wanted != nullptr ? *wanted : empty);
    }
    // What was said about the value stays above its sections.
    const std::string comments = comments_of_value(work, path);
    if (auto done = toml_document_remove(work, path); !done) return done;
    return wanted == nullptr ? Result{} : insert_like(work, path, source, place, comments);
  }
  // Extra keys leave before new ones arrive, so an old entry cannot stand in the way of a new one.
  for (const std::string& key : toml_document_keys(work, path)) {
    if (wanted != nullptr && wanted->contains(key)) continue;
    if (auto done = toml_document_remove(work, child_of(path, key)); !done) return done;
  }
  // Without a source table the work ends at emptying this one; a header it has stays.
  if (wanted == nullptr) return {};
  for (const std::string& key : toml_document_keys(source, path)) {
    const TomlPath child = child_of(path, key);
    // The keys come from this same source table, so the lookup finds an entry.
    const toml::node& entry = *wanted->get(key);
    if (entry.is_table()) {
      if (auto done = make_exact(work, child, source, place); !done) return done;
      continue;
    }
    // An array of tables written as [[sections]] is copied as text. One written inline is treated
    // like other values below.
    if (entry.is_array() && !written_as_value(source, child)) {
      if (auto done = toml_document_replace_array_of_tables(work, child, source, place); !done) return done;
      continue;
    }
    const toml::node* there = toml_document_find(work, child);
    if (there != nullptr && written_as_value(work, child)) {
      // Set in place, so the key keeps its line and the comments around it.
      if (auto done = toml_document_set_value(work, child, entry); !done) return done;
      continue;
    }
    // Something is there in section form while the source writes a value, and a value cannot be
    // set over sections.
    if (there != nullptr) {
      if (auto done = toml_document_remove(work, child); !done) return done;
    }
    // Without a reference the key is written plainly; the source's comments and spacing are not
    // carried over.
    if (auto done = toml_document_insert_value(work, child, entry, nullptr); !done) return done;
  }
  return {};
}

}  // namespace

Result toml_document_replace_map(TomlDocument& document, const TomlPath& path, const TomlDocument& source,
                                 const TomlSectionPlace& place) {
  if (path.empty()) return failure("replace", path, "it is not a key");
  const toml::node* wanted = toml_document_find(source, path);
  if (wanted != nullptr && !wanted->is_table()) return failure("replace", path, "the source holds no table there");
  if (!toml_tree_reachable(document.values, path) || !toml_tree_reachable(source.values, path)) {
    return failure("replace", path, "it lies inside a value");
  }
  // The steps work on a copy, so one that fails midway leaves the document unchanged.
  TomlDocument work = document;
  if (auto done = make_exact(work, path, source, place); !done) return failure("replace", path, done.error());
  // Each step checked itself; this checks that together they made the table exact.
  toml::table expected = document.values;
  if (wanted != nullptr) {
    toml_tree_set(expected, path, *wanted);
  } else if (toml_document_find(work, path) != nullptr) {
    // The source has no such table but the document writes its own, by a header or inline: it
    // stays, emptied.
    toml_tree_set(expected, path, toml::table{});
  } else {
    // The table was made by its contents alone, so it is gone with them, and so are parents that
    // nothing else writes.
    erase_as_written(document, expected, path);
  }
  if (auto difference = toml_tree_difference(work.values, expected)) {
    return failure("replace", path, "the edited text reads back differently at " + describe(*difference));
  }
  document = std::move(work);
  return {};
}

}  // namespace pelmor::support
