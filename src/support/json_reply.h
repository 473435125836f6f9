#pragma once
// The text of every JSON document the back end writes: replies to pages, request bodies sent to
// peers, files it keeps.

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::support {

// Compact JSON with keys in the order they were added, written by JsonWriter (json_writer.h).
// Ill-formed UTF-8 in strings and keys becomes U+FFFD instead of failing the reply; NaN and
// infinities are written as null.
std::string write_json_reply(const nlohmann::ordered_json& reply);

// The same for a document whose keys are kept sorted, as nlohmann::json keeps them: the text of
// its compact dump() with invalid UTF-8 replaced, but for a number with a fraction, which is
// written in its shortest form (1.0 as 1).
std::string write_json_reply(const nlohmann::json& document);

}  // namespace pelmor::support
