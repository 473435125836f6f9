#pragma once
// The records the AI conflict commands exchange with the pages: the resolution, apply and
// regeneration requests, the proposal with its regions, and the replies of apply, batch undo and
// the eligibility check.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ai/ai_usage.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The request of resolve_conflict_with_ai, and of the preview and eligibility commands, which read
// and ignore the operation id.
struct ResolveConflictWithAiRequest {
  std::string repo_path;
  std::string file_path;     // relative to the repository
  std::string operation_id;  // empty: the operation frame makes one

  friend bool operator==(const ResolveConflictWithAiRequest&, const ResolveConflictWithAiRequest&) = default;
};

constexpr auto json_description(std::type_identity<ResolveConflictWithAiRequest>) {
  using R = ResolveConflictWithAiRequest;
  using support::field;
  return support::record<R>("ResolveConflictWithAiRequest", field("repoPath", &R::repo_path),
                            field("filePath", &R::file_path),
                            field("operationId", &R::operation_id, support::defaulted));
}

struct ApplyAiConflictProposalRequest {
  std::string proposal_id;
  std::vector<std::string> region_ids;  // may be empty; the command decides what that means

  friend bool operator==(const ApplyAiConflictProposalRequest&, const ApplyAiConflictProposalRequest&) = default;
};

constexpr auto json_description(std::type_identity<ApplyAiConflictProposalRequest>) {
  using R = ApplyAiConflictProposalRequest;
  using support::field;
  return support::record<R>("ApplyAiConflictProposalRequest", field("proposalId", &R::proposal_id),
                            field("regionIds", &R::region_ids));
}

struct RegenerateAiConflictRegionsRequest {
  std::string proposal_id;
  std::vector<std::string> region_ids;
  std::string operation_id;  // empty: the operation frame makes one

  friend bool operator==(const RegenerateAiConflictRegionsRequest&,
                         const RegenerateAiConflictRegionsRequest&) = default;
};

constexpr auto json_description(std::type_identity<RegenerateAiConflictRegionsRequest>) {
  using R = RegenerateAiConflictRegionsRequest;
  using support::field;
  return support::record<R>("RegenerateAiConflictRegionsRequest", field("proposalId", &R::proposal_id),
                            field("regionIds", &R::region_ids),
                            field("operationId", &R::operation_id, support::defaulted));
}

// One region of a proposal as the page shows it. The proposed text and the explanation are the
// provider's: they travel as strings and nothing here reads them.
struct AiConflictRegionProposal {
  std::string id;
  std::string original;  // the whole region, marker lines included
  std::string ours;
  std::string theirs;
  std::optional<std::string> ancestor;
  std::string proposed;
  std::optional<std::string> explanation;

  friend bool operator==(const AiConflictRegionProposal&, const AiConflictRegionProposal&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictRegionProposal>) {
  using R = AiConflictRegionProposal;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("AiConflictRegionProposal", field("id", &R::id), field("original", &R::original),
                            field("ours", &R::ours), field("theirs", &R::theirs),
                            field("ancestor", &R::ancestor, null_when_absent), field("proposed", &R::proposed),
                            field("explanation", &R::explanation, null_when_absent));
}

struct AiConflictProposalResult {
  std::string proposal_id;
  std::string file_path;
  std::vector<AiConflictRegionProposal> regions;
  AiUsage usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;
  std::optional<std::string> routed_model;

  friend bool operator==(const AiConflictProposalResult&, const AiConflictProposalResult&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictProposalResult>) {
  using R = AiConflictProposalResult;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("AiConflictProposalResult", field("proposalId", &R::proposal_id),
                            field("filePath", &R::file_path), field("regions", &R::regions), field("usage", &R::usage),
                            field("requestId", &R::request_id, null_when_absent),
                            field("generationId", &R::generation_id, null_when_absent),
                            field("routedProvider", &R::routed_provider, null_when_absent),
                            field("routedModel", &R::routed_model, null_when_absent));
}

struct AiConflictResolutionResult {
  std::string file_path;
  std::size_t resolved_regions = 0;  // of the proposal, applied so far
  bool marked_resolved = false;      // the file was staged as resolved

  friend bool operator==(const AiConflictResolutionResult&, const AiConflictResolutionResult&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictResolutionResult>) {
  using R = AiConflictResolutionResult;
  using support::field;
  return support::record<R>("AiConflictResolutionResult", field("filePath", &R::file_path),
                            field<support::SizeCodec>("resolvedRegions", &R::resolved_regions),
                            field("markedResolved", &R::marked_resolved));
}

struct AiConflictBatchUndoFailure {
  std::string proposal_id;
  std::string reason;  // the code of the error that stopped the undo

  friend bool operator==(const AiConflictBatchUndoFailure&, const AiConflictBatchUndoFailure&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictBatchUndoFailure>) {
  using R = AiConflictBatchUndoFailure;
  using support::field;
  return support::record<R>("AiConflictBatchUndoFailure", field("proposalId", &R::proposal_id),
                            field("reason", &R::reason));
}

struct AiConflictBatchUndoResult {
  std::size_t undone = 0;
  std::vector<AiConflictBatchUndoFailure> failed;

  friend bool operator==(const AiConflictBatchUndoResult&, const AiConflictBatchUndoResult&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictBatchUndoResult>) {
  using R = AiConflictBatchUndoResult;
  using support::field;
  return support::record<R>("AiConflictBatchUndoResult", field<support::SizeCodec>("undone", &R::undone),
                            field("failed", &R::failed));
}

struct AiConflictEligibility {
  bool eligible = false;
  std::optional<std::string> reason;  // a fixed reason code; none when eligible

  friend bool operator==(const AiConflictEligibility&, const AiConflictEligibility&) = default;
};

constexpr auto json_description(std::type_identity<AiConflictEligibility>) {
  using R = AiConflictEligibility;
  using support::field;
  return support::record<R>("AiConflictEligibility", field("eligible", &R::eligible),
                            field("reason", &R::reason, support::null_when_absent));
}

}  // namespace pelmor::ai

namespace pelmor::support {
extern template Decoded<ai::ResolveConflictWithAiRequest> read_json(const nlohmann::json&);
extern template Decoded<ai::ApplyAiConflictProposalRequest> read_json(const nlohmann::json&);
extern template Decoded<ai::RegenerateAiConflictRegionsRequest> read_json(const nlohmann::json&);
extern template std::string write_json(const ai::AiConflictProposalResult&);
extern template std::string write_json(const ai::AiConflictResolutionResult&);
extern template std::string write_json(const ai::AiConflictBatchUndoResult&);
extern template std::string write_json(const ai::AiConflictEligibility&);
}  // namespace pelmor::support
