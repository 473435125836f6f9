/*
 * Instantiates the preview's JSON writer here once, matching the header's extern template
 * declaration.
 */
#include "ai/ai_context_preview.h"

#include "support/json_record.h"

namespace pelmor::support {
template std::string write_json(const ai::AiContextPreview&);
}  // namespace pelmor::support
