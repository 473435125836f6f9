#pragma once
// JSON text read strictly, for files that another program may have written: the text is one
// value with nothing but blanks around it, no object holds a key twice (at any depth; the options
// may name one map where the later entry wins), nesting goes no deeper than a limit, and every
// number is finite. The parser's own document would keep the last of two equal keys without a word,
// so this one is built from its events.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmor::support {

struct StrictJsonOptions {
  std::size_t max_depth = 128;
  // The one object, reached from the root through these keys, that is a map whose later entries
  // replace earlier ones: there the last of two equal keys is kept. Nothing: no such object.
  std::optional<std::vector<std::string>> last_key_wins_at{};
};

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text, const StrictJsonOptions& options);

}  // namespace pelmor::support
