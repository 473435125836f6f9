/*
 * Holds the task labels and the single instantiation of the JSON readers and writer that the
 * header declares extern.
 */
#include "ai/writing/writing_records.h"

#include <array>

#include "support/json_record.h"

namespace pelmor::ai {

std::string_view writing_task_label(AiWritingTask task) {
  // The order must follow AiWritingTask, whose value is the index. These labels start in lower
  // case, unlike the JSON names in the header.
  static constexpr std::array<std::string_view, 4> labels = {"stagedReview", "branchSummary", "pullRequestDescription",
                                                             "releaseNotes"};
  return labels[static_cast<std::size_t>(task)];
}

}  // namespace pelmor::ai

namespace pelmor::support {
template Decoded<ai::GenerateAiWritingRequest> read_json(const nlohmann::json&);
template Decoded<ai::AiWritingContextPreviewRequest> read_json(const nlohmann::json&);
template Decoded<ai::AiWritingTask> read_json(const nlohmann::json&);
template std::string write_json(const ai::AiWritingResult&);
}  // namespace pelmor::support
