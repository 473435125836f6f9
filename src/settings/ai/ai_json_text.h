#pragma once
// The AI records from JSON text, as the legacy configuration file holds them: parsed strictly (a
// key given twice fails the read, and so does anything after the value), except in the block's
// three maps, the extra headers of each profile, the repository policies and the structured-output
// modes, where the later of two equal keys wins as it does in any map. Then read by the records'
// own rules (json_record.h).

#include <string_view>
#include <vector>

#include "settings/ai/ai_extension_settings.h"
#include "support/strict_json.h"

namespace pelmor::ai {

// The block's maps, as paths from the object that `to_block` leads to.
std::vector<support::JsonPath> ai_block_map_paths(const support::JsonPath& to_block);

// Made for the AI records and the effort capability.
template <typename T>
support::Decoded<T> read_ai_json_text(std::string_view text);

}  // namespace pelmor::ai
