#include "ai/writing/writing_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "ai/ai_context_preview.h"
#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

template <typename Request>
support::Decoded<Request> read(const std::string& text) {
  return support::read_json<Request>(json::parse(text));
}

TEST(AiWritingTask, ReadsTheVariantNameOrASingleKeyObjectWithNullAndNeverTheLabel) {
  EXPECT_EQ(support::read_json<AiWritingTask>(json("StagedReview")), AiWritingTask::staged_review);
  EXPECT_EQ(support::read_json<AiWritingTask>(json::parse(R"({"ReleaseNotes":null})")), AiWritingTask::release_notes);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"("stagedReview")",
       "unknown variant `stagedReview`, expected one of `StagedReview`, `BranchSummary`, "
       "`PullRequestDescription`, `ReleaseNotes`"},
      {R"({"StagedReview":1})", "invalid type: integer `1`, expected unit"},
      {R"({"StagedReview":null,"ReleaseNotes":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& [text, error] : refused) {
    const auto task = support::read_json<AiWritingTask>(json::parse(text));
    ASSERT_FALSE(task) << text;
    EXPECT_EQ(task.error(), error) << text;
  }
  EXPECT_EQ(writing_task_label(AiWritingTask::staged_review), "stagedReview");
  EXPECT_EQ(writing_task_label(AiWritingTask::branch_summary), "branchSummary");
  EXPECT_EQ(writing_task_label(AiWritingTask::pull_request_description), "pullRequestDescription");
  EXPECT_EQ(writing_task_label(AiWritingTask::release_notes), "releaseNotes");
}

TEST(GenerateAiWritingRequest, NeedsThePathAndTheTaskInEitherForm) {
  const GenerateAiWritingRequest expected{.repo_path = "/r", .task = AiWritingTask::branch_summary};
  EXPECT_EQ(read<GenerateAiWritingRequest>(R"({"repoPath":"/r","task":"BranchSummary","other":[1]})"), expected);
  EXPECT_EQ(read<GenerateAiWritingRequest>(R"(["/r","BranchSummary"])"), expected);
  const GenerateAiWritingRequest full{.repo_path = "/r",
                                      .task = AiWritingTask::release_notes,
                                      .base_reference = "v1",
                                      .additional_instruction = "short",
                                      .operation_id = "op"};
  EXPECT_EQ(read<GenerateAiWritingRequest>(R"(["/r",{"ReleaseNotes":null},"v1","short","op"])"), full);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"(["/r"])", "invalid length 1, expected struct GenerateAiWritingRequest with 5 elements"},
      {R"(["/r","StagedReview","","","",""])", "invalid length 6, expected fewer elements in array"},
      {R"({})", "missing field `repoPath`"},
      {R"({"repoPath":"/r"})", "missing field `task`"},
      {R"({"repoPath":"/r","task":"StagedReview","baseReference":null})", "invalid type: null, expected a string"},
      {R"({"repoPath":"/r","task":"StagedReview","operationId":7})", "invalid type: integer `7`, expected a string"},
      {R"("/r")", "invalid type: string \"/r\", expected struct GenerateAiWritingRequest"},
  };
  for (const auto& [text, error] : refused) {
    const auto request = read<GenerateAiWritingRequest>(text);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), error) << text;
  }
}

TEST(AiWritingContextPreviewRequest, HasThreeFieldsAndTheSameRules) {
  const AiWritingContextPreviewRequest expected{.repo_path = "/r", .task = AiWritingTask::staged_review};
  EXPECT_EQ(read<AiWritingContextPreviewRequest>(R"({"task":"StagedReview","repoPath":"/r"})"), expected);
  EXPECT_EQ(read<AiWritingContextPreviewRequest>(R"(["/r","StagedReview"])"), expected);
  EXPECT_EQ(read<AiWritingContextPreviewRequest>(R"(["/r","StagedReview","main"])").value().base_reference, "main");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"(["/r"])", "invalid length 1, expected struct AiWritingContextPreviewRequest with 3 elements"},
      {R"(["/r","StagedReview","",""])", "invalid length 4, expected fewer elements in array"},
      {R"({"baseReference":"main"})", "missing field `repoPath`"},
      {R"({"repoPath":"/r","task":"StagedReview","baseReference":null})", "invalid type: null, expected a string"},
      {R"(null)", "invalid type: null, expected struct AiWritingContextPreviewRequest"},
  };
  for (const auto& [text, error] : refused) {
    const auto request = read<AiWritingContextPreviewRequest>(text);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), error) << text;
  }
}

TEST(AiWritingResult, WritesEveryKeyInOrderWithNullForWhatIsAbsent) {
  EXPECT_EQ(support::write_json(AiWritingResult{.content = "# Notes", .usage = {.input_tokens = 3}}),
            R"({"content":"# Notes","usage":{"inputTokens":3,"outputTokens":null,"reasoningTokens":null,)"
            R"("cachedTokens":null,"cost":null,"byok":null},"requestId":null,"generationId":null,)"
            R"("routedProvider":null,"routedModel":null})");
  const std::string identified = support::write_json(AiWritingResult{
      .content = "x", .request_id = "req", .generation_id = "gen", .routed_provider = "up", .routed_model = "m"});
  EXPECT_TRUE(
      identified.ends_with(R"("requestId":"req","generationId":"gen","routedProvider":"up","routedModel":"m"})"))
      << identified;
}

TEST(AiContextPreview, WritesEveryKeyInOrderAndAnEmptyListAsOne) {
  const AiContextPreview preview{.provider = AiProvider::open_ai_compatible,
                                 .destination_authority = "http://127.0.0.1:8080",
                                 .task = "branchSummary",
                                 .files = {"old -> new"},
                                 .context_size_kib = 3,
                                 .context_limit_kib = 256,
                                 .includes_commit_history = true};
  EXPECT_EQ(support::write_json(preview),
            R"({"provider":"OpenAiCompatible","destinationAuthority":"http://127.0.0.1:8080","task":"branchSummary",)"
            R"("files":["old -> new"],"excludedFiles":[],"contextSizeKib":3,"contextLimitKib":256,)"
            R"("includesCommitHistory":true})");
}

}  // namespace
}  // namespace pelmor::ai
