/*
 * Builds the system prompt from the configured text and the request's options, and decides whether
 * a provider's reply can be used as a commit message. The request's texts are all checked before
 * the first one is added, so an invalid value yields an error and no partial prompt. Limits on
 * whole values count bytes, whereas the subject limit counts characters. The prompt states the
 * subject limit to the provider, and validate_commit_message later enforces the limit it is given
 * on the reply.
 */
#include "ai/commit/commit_prompt.h"

#include <fmt/format.h>

#include "support/white_space.h"

namespace pelmor::ai {

namespace {

std::unexpected<AiError> invalid_control() { return std::unexpected(ai_error(error_code::invalid_commit_control)); }

// The characters of valid UTF-8: every byte that does not continue a sequence starts one.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // The comparison adds 1 or 0. This counts code points, so an "e" followed by a combining accent
  // counts as two although it shows as one letter.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::expected<void, AiError> validate_commit_control(std::string_view value, std::size_t maximum) {
  // Passing false refuses line breaks too, which keeps each of these values on its own line of the
  // prompt.
  if (value.size() > maximum || !free_of_control_characters(value, false)) return invalid_control();
  return {};
}

std::expected<std::string, AiError> commit_system_prompt(const EffectiveAiConfiguration& configuration,
                                                         const GenerateAiCommitMessagesRequest& request) {
  // The maximums are bytes of the untrimmed value: 64 leaves room for 64 ASCII letters but only 32
  // two-byte ones.
  const std::pair<const std::string*, std::size_t> single_line[] = {
      {&request.commit_type, 32},
      {&request.scope, 64},
      {&request.language, 64},
      {&request.issue_key, 64},
      {&request.additional_instruction, 1000},
  };
  for (const auto& [value, maximum] : single_line) {
    if (auto valid = validate_commit_control(*value, maximum); !valid) return std::unexpected(valid.error());
  }
  // The existing message is not added to this prompt; it travels in the user text through
  // CommitContext. It may span several lines, hence the true.
  if (request.existing_message.size() > commit_message_limit ||
      !free_of_control_characters(request.existing_message, true)) {
    return invalid_control();
  }

  std::string prompt = configuration.commit_message_prompt;
  if (request.subject_limit > 0) {
    prompt += fmt::format("\n\nThe commit subject must not exceed {} characters.", request.subject_limit);
  }
  switch (request.mode) {
    case AiCommitMessageMode::repository_style:
      prompt += "\nFollow the supplied repository commit style where it is consistent.";
      break;
    case AiCommitMessageMode::conventional_commits:
      prompt += "\nUse Conventional Commits format for the subject.";
      break;
    case AiCommitMessageMode::free_form:
      break;
  }
  const std::pair<const std::string*, const char*> parts[] = {
      {&request.commit_type, "\nUse commit type: {}."},
      {&request.scope, "\nUse commit scope: {}."},
      {&request.language, "\nWrite in {}."},
      {&request.issue_key, "\nInclude issue key: {}."},
      {&request.additional_instruction, "\nAdditional user instruction: {}"},
  };
  for (const auto& [value, form] : parts) {
    const std::string_view trimmed = support::trim_white_space(*value);
    // A value of white space alone passes the checks but adds no line. fmt::runtime is needed
    // because the form is picked at run time; the value is only an argument, so braces in it are
    // printed as they are.
    if (!trimmed.empty()) prompt += fmt::format(fmt::runtime(form), trimmed);
  }
  if (request.workflow != AiCommitWorkflow::normal) {
    prompt += fmt::format(
        "\nThis is a {}. Treat the supplied existing message as context, but return a complete replacement candidate.",
        workflow_description(request.workflow));
  }
  return prompt;
}

std::expected<std::string, AiError> validate_commit_message(std::string_view reply, std::uint32_t subject_limit) {
  const auto invalid = [] { return std::unexpected(ai_error(error_code::invalid_response)); };
  // Trimming comes first, so blank lines before the message do not count as its subject and
  // surrounding white space does not count towards the size.
  const std::string_view message = support::trim_white_space(reply);
  if (message.empty() || message.size() > commit_message_limit) return invalid();
  if (message.find("```") != std::string_view::npos) return invalid();
  if (!free_of_control_characters(message, true)) return invalid();
  // Without a line feed, find returns npos and the whole message is the first line. The carriage
  // return of a "\r\n" ending is dropped so that it does not use up a character of the subject
  // limit.
  std::string_view first_line = message.substr(0, message.find('\n'));
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  // Fifty "é" take 100 bytes but pass a subject limit of 50.
  if (subject_limit > 0 && character_count(first_line) > subject_limit) return invalid();
  if (support::trim_white_space(first_line).empty()) return invalid();
  return std::string(message);
}

}  // namespace pelmor::ai
