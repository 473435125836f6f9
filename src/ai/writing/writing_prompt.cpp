/*
 * Supplies the text around the provider call: the system prompt that goes out and the check on the
 * reply that comes back. The instruction must pass validate_writing_instruction before
 * writing_system_prompt, which trims and appends it but does not check it.
 */
#include "ai/writing/writing_prompt.h"

#include <array>

#include "ai/commit/commit_prompt.h"
#include "support/white_space.h"

namespace pelmor::ai {

std::string_view writing_task_prompt(AiWritingTask task) {
  // The entries are indexed by the enumerator's value, so they must stay in the order of
  // AiWritingTask, from staged_review at 0 to release_notes at 3. A new task needs an entry here
  // and in the label table.
  static constexpr std::array<std::string_view, 4> prompts = {
      "Review the supplied staged changes without modifying them. Return concise Markdown findings ordered by "
      "severity. Cite relevant paths, explain concrete correctness, security or testing risks, and omit speculative "
      "or cosmetic comments. State clearly when no actionable findings are present.",
      "Summarise the supplied branch changes as concise Markdown. Explain the purpose, main implementation changes, "
      "tests and material risks. Do not invent work that is not present in the supplied context.",
      "Write a pull request title and concise Markdown description from the supplied branch changes. Include "
      "summary, testing and material risk sections. Do not claim tests were run unless the context says so.",
      "Write concise user-facing Markdown release notes from the supplied commits and changes. Group related "
      "changes, prioritise user impact, and omit implementation detail that is not useful to users. Do not invent "
      "changes.",
  };
  return prompts[static_cast<std::size_t>(task)];
}

std::expected<void, AiError> validate_writing_instruction(std::string_view instruction) {
  return validate_commit_control(instruction, writing_instruction_limit);
}

std::string writing_system_prompt(AiWritingTask task, std::string_view instruction) {
  std::string prompt(writing_task_prompt(task));
  const std::string_view trimmed = support::trim_white_space(instruction);
  if (!trimmed.empty()) {
    prompt += "\n\nAdditional user instruction: ";
    prompt += trimmed;
  }
  return prompt;
}

std::expected<std::string, AiError> validate_writing_reply(std::string_view reply) {
  const std::string_view trimmed = support::trim_white_space(reply);
  // The size is measured after trimming, so 65,536 bytes of text followed by a line feed still
  // pass.
  if (trimmed.empty() || trimmed.size() > writing_reply_limit || !free_of_control_characters(trimmed, true)) {
    return std::unexpected(ai_error(error_code::invalid_response));
  }
  return std::string(trimmed);
}

}  // namespace pelmor::ai
