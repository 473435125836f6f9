#pragma once
// The fixed system prompt of each writing task, the user's instruction added to it, and the
// acceptance of the provider's reply.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/writing/writing_records.h"

namespace pelmor::ai {

// The longest additional instruction and the longest reply, in bytes.
inline constexpr std::size_t writing_instruction_limit = 1000;
inline constexpr std::size_t writing_reply_limit = std::size_t{64} * 1024;

// The task's own prompt; neither settings nor prompt files change it.
std::string_view writing_task_prompt(AiWritingTask task);

// "invalidCommitControl" for an instruction over 1,000 bytes or with a control character other
// than tab: it is checked as given, before any trimming.
std::expected<void, AiError> validate_writing_instruction(std::string_view instruction);

// The task's prompt, then the trimmed instruction after a blank line when it is not blank.
std::string writing_system_prompt(AiWritingTask task, std::string_view instruction);

// The reply trimmed, or "invalidResponse": empty, over 64 KiB, or holding a control character
// other than tab and line breaks. The Markdown in it is not touched.
std::expected<std::string, AiError> validate_writing_reply(std::string_view reply);

}  // namespace pelmor::ai
