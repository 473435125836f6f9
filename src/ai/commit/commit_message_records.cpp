/*
 * Supplies the wording for each commit workflow and the single instantiations of the JSON
 * functions that the header declares extern.
 */
#include "ai/commit/commit_message_records.h"

#include <array>

#include "support/json_record.h"

namespace pelmor::ai {

std::string_view workflow_description(AiCommitWorkflow workflow) {
  // The enumerator's value is the index, so the order must match AiCommitWorkflow: cherry_pick is
  // 4 and gives "cherry-pick commit". A new enumerator needs its text at the same position.
  static constexpr std::array<std::string_view, 6> descriptions = {
      "normal commit", "amended commit", "merge commit", "rebase commit", "cherry-pick commit", "revert commit"};
  return descriptions[static_cast<std::size_t>(workflow)];
}

}  // namespace pelmor::ai

namespace pelmor::support {
template Decoded<ai::GenerateAiCommitMessagesRequest> read_json(const nlohmann::json&);
template Decoded<ai::AiCommitWorkflow> read_json(const nlohmann::json&);
template std::string write_json(const ai::AiCommitMessageResult&);
template std::string write_json(const ai::AiCommitCandidatesResult&);
}  // namespace pelmor::support
