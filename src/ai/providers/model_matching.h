#pragma once
// Which models of a catalogue a query keeps, and the order it shows them in.

#include <vector>

#include "ai/ai_model_info.h"
#include "ai/ai_model_query.h"

namespace pelmor::ai {

// Whether the model passes every filter of the query: the search text in its id, name or
// description; programming; author; hosting provider; minimum context; the two price caps;
// zero data retention; and text among its outputs (or no outputs listed). A filter on a value the
// model lacks excludes it. Letter case is ignored for ASCII letters only.
bool model_matches(const AiModelInfo& model, const AiModelQuery& query);

// Sorts stably by the query's order: prices and latency ascending, context, throughput, coding
// score and creation descending, popularity as the catalogue came. Models without the value (a
// price that is no number, a NaN) come after all that have it, whatever the direction.
void sort_models(std::vector<AiModelInfo>& models, AiModelSort sort);

}  // namespace pelmor::ai
