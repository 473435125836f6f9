#pragma once
// A TOML text read as the statements it is written in, so that an edit can change a few bytes and
// leave every other byte (comments, blank lines, spelling, order, unknown keys) as it was. toml++
// validates the text and gives the typed values; this layer only knows where things are written.

#include <toml++/toml.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toml_edit_tree.h"

namespace pelmor::support {

// A document may begin with one; it belongs to no statement.
inline constexpr std::string_view toml_byte_order_mark = "\xEF\xBB\xBF";

enum class TomlStatementKind {
  blank,         // nothing but white space
  comment,       // white space and a comment
  table_header,  // [a.b]
  array_header,  // [[a.b]]
  key_value,     // a.b = value, possibly spanning lines
};

// One statement: whole lines from `begin` to just past the line break that ends it (or to the end
// of the text). All offsets are bytes into TomlDocument::text.
struct TomlStatement {
  TomlStatementKind kind = TomlStatementKind::blank;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Headers: the key path between the brackets; key_value: the dotted key before '='.
  std::size_t key_begin = 0;
  std::size_t key_end = 0;
  // key_value only: the value's text, without the spacing and comment around it.
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  TomlPath key{};   // the key as decoded, relative to the statement's table for key_value
  TomlPath path{};  // from the root: the header's path, or the table's path followed by `key`
  // The header whose section holds this statement (a header's own index); none: the root's.
  std::optional<std::size_t> table{};
  // Inside an element of an array of tables ([[a]] and everything below it up to the next header
  // outside it): no TomlPath names what the statement holds.
  bool in_array_element = false;
};

// A parsed TOML text. `statements` cover `text` end to end without gaps (a byte order mark belongs
// to the first one), and `values` is what toml++ reads from `text`. Change it only through the
// edit operations of toml_edit.h, which keep the three in step.
struct TomlDocument {
  std::string text{};
  std::vector<TomlStatement> statements{};
  toml::table values{};
};

// Reads `text`. Text that is not valid TOML fails with toml++'s description followed by
// "at line L, column C" (both counted from 1, columns in characters).
std::expected<TomlDocument, std::string> toml_document_parse(std::string_view text);

// The value at `path` (the root table for an empty path), or null when there is none.
const toml::node* toml_document_find(const TomlDocument& document, const TomlPath& path);

// The keys of the table at `path` in the order they first appear in the text; none when `path`
// holds no table. An inline table's keys come sorted: edits rewrite an inline table whole, so its
// written order is not kept anyway.
std::vector<std::string> toml_document_keys(const TomlDocument& document, const TomlPath& path);

}  // namespace pelmor::support
