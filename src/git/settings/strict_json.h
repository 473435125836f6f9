#pragma once
// JSON text read strictly, for files that another program may have written: the text is one
// value with nothing but blanks around it, no object holds a key twice (at any depth), nesting goes
// no deeper than a limit, and every number is finite. The parser's own document would keep the last
// of two equal keys without a word, so this one is built from its events.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor::git {

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text, std::size_t max_depth);

}  // namespace pelmor::git
