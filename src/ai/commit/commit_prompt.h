#pragma once
// The system prompt of a commit-message request, the checks of the values the user puts into it,
// and the acceptance of the provider's reply.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/commit/commit_message_records.h"
#include "ai/effective_ai_configuration.h"
#include "support/control_characters.h"

namespace pelmor::ai {

// The longest existing message and the longest reply, in bytes.
inline constexpr std::size_t commit_message_limit = 4096;

// The configured commit-message prompt followed by the request's constraints. The request's texts
// are checked as given: "invalidCommitControl" for one over its byte limit or with a control
// character (line breaks only in the existing message).
std::expected<std::string, AiError> commit_system_prompt(const EffectiveAiConfiguration& configuration,
                                                         const GenerateAiCommitMessagesRequest& request);

// The reply trimmed, or "invalidResponse": empty, over 4 KiB, holding a fenced block or a control
// character other than tab and line breaks, or a first line that is blank or longer than
// `subject_limit` characters (when it is above 0).
std::expected<std::string, AiError> validate_commit_message(std::string_view reply, std::uint32_t subject_limit);

// A single-line value of at most `maximum` bytes without control characters other than tab; else
// "invalidCommitControl".
std::expected<void, AiError> validate_commit_control(std::string_view value, std::size_t maximum);

// Whether the text holds no control character (C0 or C1) besides tab and, with `line_breaks`,
// line feed and carriage return.
inline bool free_of_control_characters(std::string_view text, bool line_breaks) {
  return !support::contains_control_character(text, {.tab = true, .line_breaks = line_breaks});
}

}  // namespace pelmor::ai
