/*
 * Pins the system prompt built from a configured prompt and a request, and the checks on text
 * going in and coming back. Request values are trimmed, checked for length and control characters,
 * and added as sentences after the configured prompt. A reply goes through its own check, which
 * trims it and refuses what cannot serve as a commit message. Bad input and a bad reply give
 * different error codes.
 */
#include "ai/commit/commit_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

EffectiveAiConfiguration configured(std::string prompt) {
  EffectiveAiConfiguration configuration;
  configuration.commit_message_prompt = std::move(prompt);
  return configuration;
}

TEST(CommitSystemPrompt, AFreeFormRequestWithoutConstraintsKeepsThePromptUnchanged) {
  // Nothing here adds a sentence: a limit of 0 means none, free form has no style rule, and the
  // type and scope are blank once trimmed.
  const GenerateAiCommitMessagesRequest request{
      .subject_limit = 0, .mode = AiCommitMessageMode::free_form, .commit_type = "  ", .scope = "\t"};
  EXPECT_EQ(commit_system_prompt(configured("Be brief."), request), "Be brief.");
}

TEST(CommitSystemPrompt, AppendsEachConstraintTrimmedInItsOrder) {
  const GenerateAiCommitMessagesRequest request{.subject_limit = 50,
                                                .mode = AiCommitMessageMode::conventional_commits,
                                                .commit_type = "  feat ",
                                                .scope = "ui",
                                                .language = "German",
                                                .issue_key = "PEL-7",
                                                .additional_instruction = " mention the cache ",
                                                .workflow = AiCommitWorkflow::revert};
  EXPECT_EQ(commit_system_prompt(configured("P"), request),
            "P\n\nThe commit subject must not exceed 50 characters.\nUse Conventional Commits format for the subject."
            "\nUse commit type: feat.\nUse commit scope: ui.\nWrite in German.\nInclude issue key: PEL-7."
            "\nAdditional user instruction: mention the cache\nThis is a revert commit. Treat the supplied existing "
            "message as context, but return a complete replacement candidate.");
  // An empty request still gets a sentence, because repository style is the default mode. It
  // follows after one line feed, while a subject limit is set off by a blank line.
  EXPECT_EQ(commit_system_prompt(configured("P"), {}),
            "P\nFollow the supplied repository commit style where it is consistent.");
}

TEST(CommitSystemPrompt, RefusesValuesOverTheirLimitOrWithControlCharacters) {
  // The long values show lengths that are refused; a type of 32 characters passes below, so 33 is
  // just over. "\xC2\x85" is the control character U+0085 in UTF-8, which a check of ASCII alone
  // would miss. The last value is given its length because a plain literal would end at the zero
  // byte.
  const std::vector<GenerateAiCommitMessagesRequest> refused = {
      {.commit_type = std::string(33, 't')},
      {.scope = "ui\nmore"},
      {.language = std::string(65, 'l')},
      {.issue_key = "A\x1B[0m"},
      {.additional_instruction = std::string(1001, 'i')},
      {.scope = "\xC2\x85"},
      {.existing_message = std::string(4097, 'm')},
      {.existing_message = std::string("a\0b", 3)},
  };
  for (const auto& request : refused) {
    auto prompt = commit_system_prompt(configured("P"), request);
    ASSERT_FALSE(prompt);
    EXPECT_EQ(prompt.error(), ai_error(error_code::invalid_commit_control));
  }
  // An existing message may span lines, so line feeds and carriage returns pass there, though a
  // line feed in the scope is refused above.
  const GenerateAiCommitMessagesRequest allowed{
      .commit_type = std::string(32, 't'), .scope = "a\tb", .existing_message = "line\r\n\tmore\r\n"};
  EXPECT_TRUE(commit_system_prompt(configured("P"), allowed));
}

TEST(ValidateCommitMessage, AcceptsATrimmedMessageWhoseSubjectFits) {
  // Trimming comes before the subject is measured, otherwise the leading blank lines would make it
  // empty. "Fix the cache" has 13 characters, within 20, and the line ends inside the message stay
  // as they were.
  EXPECT_EQ(validate_commit_message("\n\n  Fix the cache\r\n\r\nBody line\n\n", 20), "Fix the cache\r\n\r\nBody line");
  // Characters are counted, not bytes.
  EXPECT_EQ(validate_commit_message("Größe ändern", 12), "Größe ändern");
  // A limit of 0 leaves the subject's length free.
  EXPECT_EQ(validate_commit_message(std::string(500, 's'), 0).value().size(), 500U);
  // A code fence is refused wherever it stands, also after a good subject. "Größe ändern!" has 13
  // characters against a limit of 12, and "\xC2\x9B" is a control character of two bytes.
  const std::vector<std::pair<std::string, std::uint32_t>> refused = {
      {"", 0},
      {" \n\t ", 0},
      {"```\nFix\n```", 0},
      {"Fix\n```diff\n```", 0},
      {std::string(4097, 'x'), 0},
      {"Größe ändern!", 12},
      {"Fix\x07 it", 0},
      {"Fix \xC2\x9B it", 0},
  };
  for (const auto& [reply, limit] : refused) {
    auto message = validate_commit_message(reply, limit);
    ASSERT_FALSE(message) << reply;
    EXPECT_EQ(message.error(), ai_error(error_code::invalid_response)) << reply;
  }
}

TEST(ValidateCommitControl, AllowsTabsOnlyAmongControlCharacters) {
  EXPECT_TRUE(validate_commit_control("a\tb", 3));
  EXPECT_FALSE(validate_commit_control("abcd", 3));
  EXPECT_FALSE(validate_commit_control("a\rb", 10));
  EXPECT_FALSE(validate_commit_control("a\x7F", 10));
  // U+00A0 is the first character after the control range U+0080 to U+009F, so it must pass.
  EXPECT_TRUE(validate_commit_control("caf\xC3\xA9 \xC2\xA0", 10));
}

}  // namespace
}  // namespace pelmor::ai
