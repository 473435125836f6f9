/*
 * Pins how the commit message request is read from JSON and how the result is written back. A
 * request may come as an object with named keys or as an array in field order, and both must give
 * the same record. Refusals are compared by their full text, so the wording of the reader's errors
 * is part of what callers can rely on. The tests pass through one helper for requests and call the
 * JSON support directly for the other types.
 */
#include "ai/commit/commit_message_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The text must be valid JSON: json::parse throws on a syntax error, so only mistakes in shape,
// type or range come back as an error of the result.
support::Decoded<GenerateAiCommitMessagesRequest> read(const std::string& text) {
  return support::read_json<GenerateAiCommitMessagesRequest>(json::parse(text));
}

TEST(GenerateAiCommitMessagesRequest, OnlyThePathAndTheLimitAreNeededInEitherForm) {
  const GenerateAiCommitMessagesRequest expected{.repo_path = "/r", .subject_limit = 72};
  // An unknown key is skipped whatever its value holds. Fields that are left out compare equal to
  // the defaults of the struct.
  EXPECT_EQ(read(R"({"repoPath":"/r","subjectLimit":72,"unknown":{"any":[null]}})"), expected);
  EXPECT_EQ(read(R"(["/r",72])"), expected);
  const auto defaults = read(R"({"repoPath":"/r","subjectLimit":72})").value();
  EXPECT_EQ(defaults.operation_id, "");
  EXPECT_EQ(defaults.candidate_count, 1);
  EXPECT_EQ(defaults.mode, AiCommitMessageMode::repository_style);
  EXPECT_EQ(defaults.workflow, AiCommitWorkflow::normal);

  // The array form depends on position alone, so moving a field in the record changes what an
  // existing array means. The workflow is element 11 and the existing message element 12.
  const auto full =
      read(R"(["/r",0,"op",3,"ConventionalCommits","feat","ui","de","PEL-1","short",{"CherryPick":null},"old"])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->candidate_count, 3);
  EXPECT_EQ(full->mode, AiCommitMessageMode::conventional_commits);
  EXPECT_EQ(full->workflow, AiCommitWorkflow::cherry_pick);
  EXPECT_EQ(full->existing_message, "old");
}

TEST(GenerateAiCommitMessagesRequest, RefusesWhatTheReaderCannotTakeWithItsText) {
  // Numbers are tried just outside their type: 4294967296 is one more than a u32 holds, and 256
  // one more than a u8. An empty object names repoPath because the first missing field is the one
  // reported. A null is not taken as an absent string, and variant names must match in case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(["/r"])", "invalid length 1, expected struct GenerateAiCommitMessagesRequest with 12 elements"},
      {R"(["/r",0,"",1,"FreeForm","","","","","","Normal","",13])",
       "invalid length 13, expected fewer elements in array"},
      {R"({"subjectLimit":1})", "missing field `repoPath`"},
      {R"({})", "missing field `repoPath`"},
      {R"({"repoPath":"/r"})", "missing field `subjectLimit`"},
      {R"({"repoPath":"/r","subjectLimit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"repoPath":"/r","subjectLimit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"repoPath":"/r","subjectLimit":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"repoPath":"/r","subjectLimit":1,"candidateCount":256})", "invalid value: integer `256`, expected u8"},
      {R"({"repoPath":"/r","subjectLimit":1,"scope":null})", "invalid type: null, expected a string"},
      {R"({"repoPath":"/r","subjectLimit":1,"workflow":"cherryPick"})",
       "unknown variant `cherryPick`, expected one of `Normal`, `Amend`, `Merge`, `Rebase`, `CherryPick`, `Revert`"},
      {R"("/r")", "invalid type: string \"/r\", expected struct GenerateAiCommitMessagesRequest"},
  };
  for (const auto& [text, error] : cases) {
    const auto request = read(text);
    ASSERT_FALSE(request) << text;
    EXPECT_EQ(request.error(), error) << text;
  }
  // Zero fits a u8, so the reader lets it through; it checks the type's range and not whether the
  // count makes sense.
  EXPECT_EQ(read(R"({"repoPath":"/r","subjectLimit":1,"candidateCount":0})").value().candidate_count, 0);
}

TEST(AiCommitWorkflow, ReadsANameOrASingleKeyObjectWithNull) {
  EXPECT_EQ(support::read_json<AiCommitWorkflow>(json("CherryPick")), AiCommitWorkflow::cherry_pick);
  EXPECT_EQ(support::read_json<AiCommitWorkflow>(json::parse(R"({"CherryPick":null})")), AiCommitWorkflow::cherry_pick);
  // Two keys are refused even though both are known variants, since neither could be preferred.
  EXPECT_EQ(support::read_json<AiCommitWorkflow>(json::parse(R"({"Merge":null,"Revert":null})")).error(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(workflow_description(AiCommitWorkflow::cherry_pick), "cherry-pick commit");
  EXPECT_EQ(workflow_description(AiCommitWorkflow::amend), "amended commit");
}

TEST(AiCommitMessageResult, WritesEveryKeyWithNullForWhatIsAbsent) {
  const AiCommitCandidatesResult result{.candidates = {{.message = "Fix it", .usage = {}, .request_id = "req"}}};
  // The comparison is with the whole string, so key order counts as well as the null values. Empty
  // usage is still written as an object with its six keys.
  EXPECT_EQ(support::write_json(result),
            R"({"candidates":[{"message":"Fix it","usage":{"inputTokens":null,"outputTokens":null,)"
            R"("reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null},"requestId":"req",)"
            R"("generationId":null,"routedProvider":null,"routedModel":null}]})");
}

}  // namespace
}  // namespace pelmor::ai
