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
// Every text a page sends, each of its values and keys: far longer than the longest a person
// writes (a commit message), so that none is cut short, yet short enough that no call holds a
// thread or the settings file for long. Fields of their own have tighter limits where they are
// used (settings_limits.h).
inline constexpr std::size_t max_payload_text_bytes = std::size_t{1} << 20;
// The whole payload, checked before it is parsed: a list of many paths stays well below it.
inline constexpr std::size_t max_payload_bytes = std::size_t{32} << 20;

// The payload as a document, or the text the call is refused with:
// "invalid payload for command `{command}`: {detail}"; a payload or a text in it over its limit is
// refused so.
std::expected<nlohmann::json, std::string> read_payload(std::string_view command, std::string_view payload_json);

}  // namespace pelmor
