#pragma once
// The text of every reply the back end sends to a page.

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::support {

// Compact JSON with keys in the order they were added, written by JsonWriter (json_writer.h).
// Ill-formed UTF-8 in strings and keys becomes U+FFFD instead of failing the reply; NaN and
// infinities are written as null.
std::string write_json_reply(const nlohmann::ordered_json& reply);

}  // namespace pelmor::support
