#pragma once
// Edits of a TOML document that touch only what they change: comments, blank lines, the order of
// keys, the spelling of untouched values and keys this program does not know all stay.
//
// Every edit renders its text, parses the whole result again and compares what toml++ reads with
// what the edit meant: the old values with exactly this change. When they differ, or the result
// does not parse, the edit fails and the document is left as it was, so a caller that writes
// `document.text` only after every edit succeeded never writes a file that reads wrong. A new
// value in place of another, neither a table nor an array of tables and written on one line, is
// the one exception: nothing else in the text can read it, so only the value itself is read back.
//
// Comment lines directly above a statement (no blank line between) belong to it: they leave with
// it, and come along when it is copied from a reference. New lines take the document's line ending.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toml_edit_document.h"
#include "toml_edit_render.h"
#include "toml_edit_tree.h"

namespace pelmor::support {

// Where new sections go: above the first section at or below any of `before` (with the comment
// lines above it), so that tables keep an order such as the one their record declares; at the end
// of the document when none of them has a section.
struct TomlSectionPlace {
  std::vector<TomlPath> before{};
};

// Replaces the value of the key at `path`, keeping the spacing around it and a comment after it.
// A value equal to the present one (toml_values_equal) changes nothing, so 0x12C stays 0x12C. A key
// inside an inline table rewrites that inline table. Fails when `path` holds no value written as
// `key = value` (nothing, or a table written as a section).
std::expected<void, std::string> toml_document_set_value(TomlDocument& document, const TomlPath& path,
                                                         const toml::node& value);

// Adds the key at `path`, which must be missing, after the last key of its table (after the header
// when the table has no key yet; a table known only from headers below it gets its own header
// before them). With a reference that holds the key, the comment lines above it there, its key as
// written there and a comment after its value come along, the new value in place of the old, and a
// blank line separates it from the key before. Fails when the table is missing.
std::expected<void, std::string> toml_document_insert_value(TomlDocument& document, const TomlPath& path,
                                                            const toml::node& value,
                                                            const TomlDocument* reference = nullptr);

// Adds the table at `path`, which must be missing, at `place`: an empty [path] section, or, from a
// reference, every section there at or below `path` with its comment lines and values. Fails when
// the reference holds no section at `path`.
std::expected<void, std::string> toml_document_insert_table(TomlDocument& document, const TomlPath& path,
                                                            const TomlDocument* reference = nullptr,
                                                            const TomlSectionPlace& place = {});

// Removes what is at `path` in whatever form it is written: a key with its value on one line or
// several, every dotted key below it, a section with every section below it, or every element of an
// array of tables; each with its comment lines. A blank line that the removal would leave doubled,
// or left at the end of the text, goes too. Nothing at `path` is not an error.
std::expected<void, std::string> toml_document_remove(TomlDocument& document, const TomlPath& path);

// Makes `path` hold what `source` holds there, as `source` writes it: its [[path]] sections (placed
// where the document's first [[path]] section was, or at `place`), or a `key = value`; nothing, when
// `source` holds nothing there. Comment lines above the document's first [[path]] stay, and so do
// those above a `key = value` that gives way to sections; an array equal to the source's is left as
// it is written.
std::expected<void, std::string> toml_document_replace_array_of_tables(TomlDocument& document, const TomlPath& path,
                                                                       const TomlDocument& source,
                                                                       const TomlSectionPlace& place = {});

// Puts `sections`, the text of [[path]] sections as this program writes them, in place of the
// [[path]] sections the document holds, as toml_document_replace_array_of_tables does with the
// sections of a source; so a caller that has the new elements' text need not have it parsed on its
// own. The edited text is parsed once: it must read as before outside `path`, and at `path` as
// `reads_back` accepts. Fails, the document unchanged, when the document holds no [[path]] section.
std::expected<void, std::string> toml_document_replace_sections(
    TomlDocument& document, const TomlPath& path, std::string_view sections,
    const std::function<bool(const toml::node&)>& reads_back);

// Makes the table at `path` hold exactly the entries `source` holds there (none when `source` has
// no table there): entries the source lacks are removed, the others are set, added or, when they
// are tables, made exact in turn. Entries that stay keep their place and comments; new sections go
// at `place`. An inline table stays inline when the source writes the table inline or empty, and
// gives way to the source's sections otherwise, under the comment lines it had.
std::expected<void, std::string> toml_document_replace_map(TomlDocument& document, const TomlPath& path,
                                                           const TomlDocument& source,
                                                           const TomlSectionPlace& place = {});

}  // namespace pelmor::support
