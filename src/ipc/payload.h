#pragma once
// The arguments object of a page's call, read strictly. The text comes from a page, so it is
// outside input: a key given twice is refused as the record reader refuses it (the parser would
// keep the last one without a word), and nesting is bounded, because copying, comparing and writing
// a document walk it recursively and a deep enough one would exhaust the thread's stack.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor {

// Far deeper than any argument of ours (a settings record with its AI profiles is six levels).
inline constexpr std::size_t max_payload_depth = 64;

// The payload as a document, or the text the call is refused with:
// "invalid payload for command `{command}`: {detail}".
std::expected<nlohmann::json, std::string> read_payload(std::string_view command, std::string_view payload_json);

}  // namespace pelmor
