#pragma once
// The user message of a conflict-resolution request: the file, the operation that stopped on it,
// and every region with its context and sides, ending in the shape of the reply asked for.

#include <string>
#include <string_view>
#include <vector>

#include "ai/conflicts/conflict_regions.h"

namespace pelmor::ai {

// The closing instruction; it is all that asks for the reply's shape when the endpoint takes no
// structured output.
inline constexpr std::string_view conflict_prompt_instruction =
    R"(Return only JSON matching this shape: {"regions":[{"id":"the exact region ID","replacement":"resolved text","explanation":"brief rationale"}]}. Include every region exactly once.)";

// The path exactly as given; the sides inserted as they are, each keeping its own last line feed.
std::string build_conflict_prompt(std::string_view file_path, std::string_view operation,
                                  const std::vector<ConflictRegion>& regions);

}  // namespace pelmor::ai
