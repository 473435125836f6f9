#pragma once
// The model's answer to a conflict-resolution request: one replacement per region, as strict JSON,
// the schema sent with it where the endpoint takes one, and the checks that turn the reply text
// into exactly one replacement per region sent.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_structured_output_mode.h"
#include "ai/api/protocol_adapter.h"
#include "ai/conflicts/conflict_records.h"
#include "ai/conflicts/conflict_regions.h"
#include "ai/conflicts/conflict_session.h"

namespace pelmor::ai {

struct ModelConflictReplacement {
  std::string id;           // a region id from the prompt
  std::string replacement;  // takes the place of the whole region, marker lines included; may be empty
  std::string explanation;  // may be empty

  friend bool operator==(const ModelConflictReplacement&, const ModelConflictReplacement&) = default;
};

struct ModelConflictResponse {
  std::vector<ModelConflictReplacement> regions;  // in any order
};

inline constexpr std::string_view conflict_schema_name = "pelmor_conflict_resolution";

// The reply's JSON schema under its name; no additional properties at either level.
AiResponseSchema conflict_resolution_schema();

// The reply read strictly: an object with exactly its keys, each once, or an array of exactly its
// fields in order, at both levels, with nothing but blanks around it. Only in promptOnly mode may
// it come inside one fenced block tagged "json". Then every entry in reply order: an id not sent,
// "unknownConflictRegion"; a replacement holding a run of seven "<", "=" or ">" anywhere,
// "unresolvedConflictMarkers"; an id answered before, "duplicateConflictRegion". A region left
// unanswered: "missingConflictRegions". Anything unreadable: "malformedStructuredOutput". The
// entries come back in region order. Errors carry a code only.
std::expected<std::vector<ModelConflictReplacement>, AiError> parse_conflict_replacements(
    std::string_view reply, const std::vector<ConflictRegion>& regions, AiStructuredOutputMode mode);

// The i-th region with the i-th replacement, as far as both lists go: for the page, with the
// region's sides and the explanation, and for the stored proposal, with the region's range.
std::vector<AiConflictRegionProposal> region_proposals(const std::vector<ConflictRegion>& regions,
                                                       const std::vector<ModelConflictReplacement>& replacements);
std::vector<ConflictReplacement> stored_replacements(const std::vector<ConflictRegion>& regions,
                                                     const std::vector<ModelConflictReplacement>& replacements);

}  // namespace pelmor::ai
