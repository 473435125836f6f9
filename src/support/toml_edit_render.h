#pragma once
// The one TOML style this program writes: what an edit puts into a file, and what the writers of
// settings use to produce text that is then merged into a file.

#include <toml++/toml.h>

#include <string>
#include <string_view>

#include "toml_edit_tree.h"

namespace pelmor::support {

// A bare key when it is one ([A-Za-z0-9_-]+), else a basic string with escapes.
std::string toml_render_key(std::string_view key);

// The keys joined with '.', each rendered as by toml_render_key: what goes between the brackets
// of a header or before the '=' of a dotted key.
std::string toml_render_key_path(const TomlPath& path);

// The value as it follows "key = ":
// - strings as basic strings, control characters escaped, other characters as they are;
// - floats in the shortest form that reads back to the same number, with ".0" when that form
//   would read as an integer; inf, -inf and nan as such;
// - integers in decimal, dates and times in RFC 3339 form;
// - an array of two or more strings one entry per line, each indented by four spaces and followed
//   by a comma; every other array, and every table, inline on one line.
// Lines are separated by "\n". The result reads back to `value` unless a string holds ill-formed
// UTF-8 or a date does not exist, which no TOML text can hold.
std::string toml_render_value(const toml::node& value);

}  // namespace pelmor::support
