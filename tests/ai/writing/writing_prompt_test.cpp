#include "ai/writing/writing_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelmor::ai {
namespace {

TEST(WritingPrompt, EachTaskHasItsFixedPromptOnOneLine) {
  const std::vector<std::pair<AiWritingTask, std::size_t>> lengths = {
      {AiWritingTask::staged_review, 288},
      {AiWritingTask::branch_summary, 198},
      {AiWritingTask::pull_request_description, 202},
      {AiWritingTask::release_notes, 217},
  };
  for (const auto& [task, length] : lengths) {
    const std::string_view prompt = writing_task_prompt(task);
    EXPECT_EQ(prompt.size(), length) << writing_task_label(task);
    EXPECT_EQ(prompt.find('\n'), std::string_view::npos);
    EXPECT_EQ(writing_system_prompt(task, ""), prompt);
  }
  EXPECT_TRUE(writing_task_prompt(AiWritingTask::staged_review).starts_with("Review the supplied staged changes"));
  EXPECT_TRUE(writing_task_prompt(AiWritingTask::release_notes).ends_with("Do not invent changes."));
}

TEST(WritingPrompt, TheInstructionIsAppendedTrimmedAndABlankOneAddsNothing) {
  const std::string prompt(writing_task_prompt(AiWritingTask::branch_summary));
  EXPECT_EQ(writing_system_prompt(AiWritingTask::branch_summary, " x "), prompt + "\n\nAdditional user instruction: x");
  EXPECT_EQ(writing_system_prompt(AiWritingTask::branch_summary, "\t\u3000 "), prompt);
  EXPECT_EQ(writing_system_prompt(AiWritingTask::branch_summary, "Use\ttabs"),
            prompt + "\n\nAdditional user instruction: Use\ttabs");
}

TEST(WritingPrompt, TheInstructionIsCheckedAsGiven) {
  EXPECT_TRUE(validate_writing_instruction(std::string(1000, 'i')));
  EXPECT_TRUE(validate_writing_instruction("a\tb"));
  // Blanks count before trimming.
  for (const std::string& refused :
       {std::string(1001, 'i'), std::string(999, 'i') + "  ", std::string("a\nb"), std::string("a\rb"),
        std::string("a\0b", 3), std::string("\x7F"), std::string("\xC2\x85")}) {
    ASSERT_FALSE(validate_writing_instruction(refused)) << refused.size();
    EXPECT_EQ(validate_writing_instruction(refused).error(), ai_error(error_code::invalid_commit_control));
  }
}

TEST(WritingReply, IsTrimmedAndKeptVerbatimUnlessBlankTooLongOrHoldingControls) {
  EXPECT_EQ(validate_writing_reply("\n  ## Title\r\n\n- a\tb\n<b>x</b>  \n"), "## Title\r\n\n- a\tb\n<b>x</b>");
  EXPECT_EQ(validate_writing_reply(" " + std::string(65536, 'r') + "\n").value().size(), 65536U);
  for (const std::string& refused : {std::string(" \n\t\u00A0"), std::string(""), std::string(65537, 'r'),
                                     std::string("a\0b", 3), std::string("a\x1B[31mb"), std::string("a\xC2\x9B")}) {
    ASSERT_FALSE(validate_writing_reply(refused)) << refused.size();
    EXPECT_EQ(validate_writing_reply(refused).error(), ai_error(error_code::invalid_response));
  }
}

}  // namespace
}  // namespace pelmor::ai
