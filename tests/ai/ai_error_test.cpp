/*
 * Fixes the JSON text in which AI errors and usage figures are written, along with the full list
 * of error codes. Expected output is compared as literal strings, so key names, their order and
 * the treatment of absent values are all part of the check. The two types differ on the last
 * point: an error leaves an absent value out, whereas usage writes it as null. A code added or
 * renamed in error_code::all must be changed in the list here as well.
 */
#include "ai/ai_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

TEST(AiError, TheJsonFormHoldsTheCodeAndOnlyWhatIsPresentInItsOrder) {
  AiProviderResponseMetadata diagnostics;
  // Several fields are filled in so that any of them leaking into the JSON would break the exact
  // comparison below.
  diagnostics.usage = AiUsage{.input_tokens = 7};
  diagnostics.request_id = "req-secret-diagnostic";
  diagnostics.diagnostic = "status=503";
  diagnostics.response_bytes = 12;
  // Context sizes are given in bytes and written in KiB, rounded up: 132097 is 129 * 1024 + 1 and
  // becomes 130, while 24 * 1024 stays 24 and 0 stays 0. The largest 64-bit value must give 2^54,
  // 18014398509481984; adding 1023 before dividing would wrap around and yield 0. The quoted
  // environment name checks that the detail is escaped.
  const struct {
    AiError error;
    std::string json;
  } cases[] = {
      {ai_error(error_code::network), R"({"code":"network"})"},
      {ai_error(error_code::provider_unavailable, "503"), R"({"code":"providerUnavailable","detail":"503"})"},
      {context_too_large(132'097, 24), R"({"code":"contextTooLarge","contextSizeKib":130,"contextLimitKib":24})"},
      {context_too_large(24 * 1024, 24), R"({"code":"contextTooLarge","contextSizeKib":24,"contextLimitKib":24})"},
      {context_too_large(0, 8), R"({"code":"contextTooLarge","contextSizeKib":0,"contextLimitKib":8})"},
      {context_too_large(std::numeric_limits<std::uint64_t>::max(), 1024),
       R"({"code":"contextTooLarge","contextSizeKib":18014398509481984,"contextLimitKib":1024})"},
      {ai_error(error_code::invalid_environment, "PELMOR_AI_\"X\""),
       R"({"code":"invalidEnvironment","detail":"PELMOR_AI_\"X\""})"},
      // The reply's diagnostics stay on this side.
      {with_provider_response(ai_error(error_code::provider_unavailable, "503"), diagnostics),
       R"({"code":"providerUnavailable","detail":"503"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_ai_error_json(c.error), c.json);
  }
}

TEST(AiError, AttachedDiagnosticsReplaceEarlierOnes) {
  AiProviderResponseMetadata first;
  first.request_id = "one";
  AiProviderResponseMetadata second;
  second.generation_id = "two";
  // The first set holds only a request id and the second only a generation id, so merging the two
  // would leave "one" behind and fail the comparison with `second`.
  const AiError error = with_provider_response(with_provider_response(ai_error(error_code::timeout), first), second);
  ASSERT_TRUE(error.provider);
  EXPECT_EQ(*error.provider, second);
  // Attaching diagnostics twice must leave the code itself alone.
  EXPECT_EQ(error.code, error_code::timeout);
}

// Compares error_code::all with a list written out by hand, so a code missing on either side or
// spelled differently fails.
TEST(AiError, EveryCodeOfTheVocabularyIsOneConstantAndThereIsNoOther) {
  const std::vector<std::string> vocabulary = {
      "network",
      "timeout",
      "unsafeRedirect",
      "responseTooLarge",
      "authentication",
      "providerUnavailable",
      "requestRejected",
      "invalidResponse",
      "reasoningUnsupported",
      "operationBudgetExceeded",
      "operationCancelled",
      "notConfigured",
      "invalidEnvironment",
      "endpointInvalid",
      "endpointSchemeInvalid",
      "endpointCredentialsForbidden",
      "insecureRemoteEndpoint",
      "modelRequired",
      "deploymentRequired",
      "apiKeyInvalid",
      "authHeaderInvalid",
      "credentialStoreUnavailable",
      "chatGptConfigurationInvalid",
      "chatGptSignInRequired",
      "chatGptModelUnavailable",
      "chatGptNotEligible",
      "chatGptUnsupportedCapability",
      "chatGptUsageLimit",
      "chatGptUnavailable",
      "chatGptStorageFailed",
      "chatGptPlanDisabled",
      "chatGptIdentityInvalid",
      "chatGptInvalidCallback",
      "chatGptOAuthTimedOut",
      "chatGptOAuthFailed",
      "chatGptOAuthDenied",
      "openRouterOAuthDenied",
      "openRouterOAuthInvalidCallback",
      "openRouterOAuthTimedOut",
      "openRouterOAuthUnavailable",
      "openRouterOAuthFailed",
      "openRouterOAuthInProgress",
      "openRouterOAuthOfficialEndpointRequired",
      "openRouterOAuthProviderRequired",
      "invalidOperationId",
      "operationAlreadyActive",
      "operationNotFound",
      "operationUnavailable",
      "modelDiscoveryUnavailable",
      "modelCatalogueTooLarge",
      "contextTooLarge",
      "noStagedChanges",
      "noEligibleChanges",
      "noChanges",
      "baseReferenceRequired",
      "baseReferenceInvalid",
      "operationInProgress",
      "gitFailed",
      "gitUnavailable",
      "invalidCommitControl",
      "invalidCandidateCount",
      "stagedChangesChanged",
      "repositoryChanged",
      "outputTruncated",
      "promptFileUnavailable",
      "promptFileTooLarge",
      "invalidRepository",
      "invalidPath",
      "sensitivePath",
      "unsupportedFile",
      "fileUnavailable",
      "fileChanged",
      "fileWriteFailed",
      "indexChanged",
      "noUnmergedIndex",
      "noConflictMarkers",
      "malformedConflict",
      "malformedStructuredOutput",
      "missingConflictRegions",
      "duplicateConflictRegion",
      "unknownConflictRegion",
      "unresolvedConflictMarkers",
      "conflictRegionUnknown",
      "noConflictRegionsSelected",
      "conflictSessionUnavailable",
      "conflictProposalExpired",
      "conflictStageFailed",
      "conflictUndoFailed",
      "conflictRegenerationInProgress",
      "configurationWriteFailed",
      "apiKeyRequired",
      "consentRequired",
      "endpointRequired",
      "environmentManaged",
      "invalidExclusion",
      "invalidRepositoryPolicy",
      "profileNotFound",
      "routeInvalid",
  };
  std::vector<std::string> codes;
  for (const AiErrorCode code : error_code::all) codes.emplace_back(code.text());
  // Putting the codes into a set drops repeats, so a smaller size means a duplicate. Checking this
  // separately gives a clearer message than the long list comparison at the end.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size()) << "a code is listed twice";
  std::vector<std::string> sorted_vocabulary = vocabulary;
  // Both sides are sorted because the order of declaration is not part of the contract, only the
  // content.
  std::ranges::sort(sorted_vocabulary);
  std::ranges::sort(codes);
  EXPECT_EQ(codes, sorted_vocabulary);
}

TEST(AiUsage, EveryKeyIsWrittenInItsOrderAnAbsentValueAsNull) {
  EXPECT_EQ(
      support::write_json(AiUsage{}),
      R"({"inputTokens":null,"outputTokens":null,"reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null})");
  // Zero cached tokens and a false `byok` are known values and must be written as 0 and false, not
  // as null. Only the reasoning tokens are left unset, and their null keeps its place in the
  // middle.
  const AiUsage usage{.input_tokens = 1200, .output_tokens = 85, .cached_tokens = 0, .cost = 0.0015, .byok = false};
  EXPECT_EQ(
      support::write_json(usage),
      R"({"inputTokens":1200,"outputTokens":85,"reasoningTokens":null,"cachedTokens":0,"cost":0.0015,"byok":false})");
  // A cost that is no number is written as none.
  EXPECT_EQ(
      support::write_json(AiUsage{.cost = std::numeric_limits<double>::quiet_NaN()}),
      R"({"inputTokens":null,"outputTokens":null,"reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null})");
  // Reading the text back must give an equal record, so the null written for the reasoning tokens
  // has to come back as an absent value, not as 0.
  EXPECT_EQ(support::read_json<AiUsage>(nlohmann::json::parse(support::write_json(usage))), usage);
}

}  // namespace
}  // namespace pelmor::ai
