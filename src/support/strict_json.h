#pragma once
// JSON text read strictly, for files that another program may have written: the text is one
// value with nothing but blanks around it, no object holds a key twice (at any depth; the options
// may name maps where the later entry wins), nesting goes no deeper than a limit, and every number
// is finite. The parser's own document would keep the last of two equal keys without a word, so
// this one is built from its events.

#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmor::support {

// A step from a container to one inside it: the member of an object under `key`, or any element
// of an array.
struct JsonStep {
  std::string key;
  bool any_element = false;
};
using JsonPath = std::vector<JsonStep>;
inline const JsonStep each_element{.any_element = true};

struct StrictJsonOptions {
  std::size_t max_depth = 128;
  // The longest text, value or key, in bytes once unescaped.
  std::size_t max_text_bytes = std::numeric_limits<std::size_t>::max();
  // The objects, each reached from the root through one of these paths, that are maps whose later
  // entries replace earlier ones: there the last of two equal keys is kept.
  std::vector<JsonPath> later_key_wins_at{};
};

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text, const StrictJsonOptions& options);

}  // namespace pelmor::support
