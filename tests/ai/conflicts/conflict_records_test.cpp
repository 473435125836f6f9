/*
 * Reads the conflict requests from JSON and writes the replies back to it, comparing both with
 * exact expected values. Requests are accepted as an object with named keys or as an array in
 * field order, and a refusal is checked by its full message. Replies are compared as text, so key
 * order, nulls and escaping are part of what is tested.
 */
#include "ai/conflicts/conflict_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// Text that is not JSON makes json::parse throw before the reader runs, so the cases hold
// well-formed JSON whose shape may be wrong.
template <typename Request>
support::Decoded<Request> read(const std::string& text) {
  return support::read_json<Request>(json::parse(text));
}

TEST(ConflictRequests, ReadEitherFormWithTheOperationIdOptional) {
  // An unknown key is passed over, and a missing operation id leaves the field at its default.
  EXPECT_EQ(read<ResolveConflictWithAiRequest>(R"({"repoPath":"/r","filePath":"f","other":null})"),
            (ResolveConflictWithAiRequest{.repo_path = "/r", .file_path = "f"}));
  EXPECT_EQ(read<ResolveConflictWithAiRequest>(R"(["/r","f","op"])"),
            (ResolveConflictWithAiRequest{.repo_path = "/r", .file_path = "f", .operation_id = "op"}));
  // An empty list of regions is a valid value to read; leaving the key out is not, as the next
  // test shows.
  EXPECT_EQ(read<ApplyAiConflictProposalRequest>(R"({"proposalId":"p","regionIds":[]})"),
            (ApplyAiConflictProposalRequest{.proposal_id = "p"}));
  EXPECT_EQ(read<ApplyAiConflictProposalRequest>(R"(["p",["a","b"]])"),
            (ApplyAiConflictProposalRequest{.proposal_id = "p", .region_ids = {"a", "b"}}));
  EXPECT_EQ(read<RegenerateAiConflictRegionsRequest>(R"(["p",["a"],"op"])"),
            (RegenerateAiConflictRegionsRequest{.proposal_id = "p", .region_ids = {"a"}, .operation_id = "op"}));
  // The operation id comes last, so an array may simply end before it: two elements are enough
  // here.
  EXPECT_EQ(read<RegenerateAiConflictRegionsRequest>(R"(["p",["a"]])"),
            (RegenerateAiConflictRegionsRequest{.proposal_id = "p", .region_ids = {"a"}}));
}

TEST(ConflictRequests, RefuseWhatTheReaderCannotTakeWithItsText) {
  // With nothing given, the first field in order, repoPath, is the one named. An array that is too
  // short is told the full count of 3, although the third element may be left out; one that is too
  // long gets a different message.
  const std::vector<std::pair<support::Decoded<ResolveConflictWithAiRequest>, std::string>> resolve = {
      {read<ResolveConflictWithAiRequest>(R"({"repoPath":"/r"})"), "missing field `filePath`"},
      {read<ResolveConflictWithAiRequest>(R"({})"), "missing field `repoPath`"},
      {read<ResolveConflictWithAiRequest>(R"({"repoPath":"/r","filePath":null})"),
       "invalid type: null, expected a string"},
      {read<ResolveConflictWithAiRequest>(R"(["/r"])"),
       "invalid length 1, expected struct ResolveConflictWithAiRequest with 3 elements"},
      {read<ResolveConflictWithAiRequest>(R"(["/r","f","op",1])"),
       "invalid length 4, expected fewer elements in array"},
      {read<ResolveConflictWithAiRequest>(R"("/r")"),
       "invalid type: string \"/r\", expected struct ResolveConflictWithAiRequest"},
  };
  for (const auto& [outcome, text] : resolve) {
    ASSERT_FALSE(outcome) << text;
    EXPECT_EQ(outcome.error(), text);
  }
  // A wrong element inside the list is reported by its own value and type, a wrong list as a
  // missing sequence.
  const std::vector<std::pair<support::Decoded<ApplyAiConflictProposalRequest>, std::string>> apply = {
      {read<ApplyAiConflictProposalRequest>(R"({"proposalId":"p"})"), "missing field `regionIds`"},
      {read<ApplyAiConflictProposalRequest>(R"({"proposalId":"p","regionIds":["a",1]})"),
       "invalid type: integer `1`, expected a string"},
      {read<ApplyAiConflictProposalRequest>(R"({"proposalId":"p","regionIds":null})"),
       "invalid type: null, expected a sequence"},
      {read<ApplyAiConflictProposalRequest>(R"(["p"])"),
       "invalid length 1, expected struct ApplyAiConflictProposalRequest with 2 elements"},
      {read<ApplyAiConflictProposalRequest>(R"(true)"),
       "invalid type: boolean `true`, expected struct ApplyAiConflictProposalRequest"},
  };
  // The ASSERT comes first because error() may only be read from a failed outcome.
  for (const auto& [outcome, text] : apply) {
    ASSERT_FALSE(outcome) << text;
    EXPECT_EQ(outcome.error(), text);
  }
  // The message counts 3 elements even though two are accepted.
  const auto regenerate = read<RegenerateAiConflictRegionsRequest>(R"(["p"])");
  ASSERT_FALSE(regenerate);
  EXPECT_EQ(regenerate.error(), "invalid length 1, expected struct RegenerateAiConflictRegionsRequest with 3 elements");
}

TEST(ConflictReplies, WriteTheirKeysInOrderWithNullForWhatIsAbsent) {
  // The proposed text holds angle brackets and a quote: only the quote is escaped in the output.
  // The ancestor is not set at all, and the usage is left at its defaults.
  const AiConflictProposalResult proposal{
      .proposal_id = "p",
      .file_path = "f",
      .regions = {{.id = "r", .original = "o", .ours = "a", .theirs = "b", .proposed = "<x>\"", .explanation = {}}},
      .request_id = "req"};
  // Absent values keep their keys, inside the usage too, so a reader finds the same keys whatever
  // the provider reported.
  EXPECT_EQ(support::write_json(proposal),
            R"({"proposalId":"p","filePath":"f","regions":[{"id":"r","original":"o","ours":"a","theirs":"b",)"
            R"("ancestor":null,"proposed":"<x>\"","explanation":null}],"usage":{"inputTokens":null,)"
            R"("outputTokens":null,"reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null},)"
            R"("requestId":"req","generationId":null,"routedProvider":null,"routedModel":null})");
  // markedResolved is not set here and is written as false, not null.
  EXPECT_EQ(support::write_json(AiConflictResolutionResult{.file_path = "f", .resolved_regions = 2}),
            R"({"filePath":"f","resolvedRegions":2,"markedResolved":false})");
  // A failure names its proposal and gives the reason as a code, next to the count of those
  // undone.
  EXPECT_EQ(support::write_json(AiConflictBatchUndoResult{.undone = 1, .failed = {{"p", "fileChanged"}}}),
            R"({"undone":1,"failed":[{"proposalId":"p","reason":"fileChanged"}]})");
  EXPECT_EQ(support::write_json(AiConflictEligibility{.eligible = true}), R"({"eligible":true,"reason":null})");
}

}  // namespace
}  // namespace pelmor::ai
