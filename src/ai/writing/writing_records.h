#pragma once
// The records the writing commands exchange with the pages: the four writing tasks, the generation
// and preview requests, and the written result.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ai/ai_usage.h"
#include "support/record_description.h"

namespace pelmor::ai {

// What the provider is asked to write: a review of the staged changes, or from a branch's range a
// summary, a pull request title and description, or release notes.
enum class AiWritingTask { staged_review, branch_summary, pull_request_description, release_notes };

constexpr auto json_description(std::type_identity<AiWritingTask>) {
  using enum AiWritingTask;
  return support::enumeration<AiWritingTask>({{staged_review, "StagedReview"},
                                              {branch_summary, "BranchSummary"},
                                              {pull_request_description, "PullRequestDescription"},
                                              {release_notes, "ReleaseNotes"}});
}

// "stagedReview", "branchSummary", "pullRequestDescription" or "releaseNotes": how a run names its
// task in progress events, usage records and previews.
std::string_view writing_task_label(AiWritingTask task);

struct GenerateAiWritingRequest {
  std::string repo_path;
  AiWritingTask task = AiWritingTask::staged_review;
  std::string base_reference;          // empty: detected; unused by the staged review
  std::string additional_instruction;  // empty: nothing added to the prompt
  std::string operation_id;            // empty: the operation frame makes one

  friend bool operator==(const GenerateAiWritingRequest&, const GenerateAiWritingRequest&) = default;
};

constexpr auto json_description(std::type_identity<GenerateAiWritingRequest>) {
  using R = GenerateAiWritingRequest;
  using support::defaulted;
  using support::field;
  return support::record<R>("GenerateAiWritingRequest", field("repoPath", &R::repo_path), field("task", &R::task),
                            field("baseReference", &R::base_reference, defaulted),
                            field("additionalInstruction", &R::additional_instruction, defaulted),
                            field("operationId", &R::operation_id, defaulted));
}

struct AiWritingContextPreviewRequest {
  std::string repo_path;
  AiWritingTask task = AiWritingTask::staged_review;
  std::string base_reference;  // empty: detected

  friend bool operator==(const AiWritingContextPreviewRequest&, const AiWritingContextPreviewRequest&) = default;
};

constexpr auto json_description(std::type_identity<AiWritingContextPreviewRequest>) {
  using R = AiWritingContextPreviewRequest;
  using support::defaulted;
  using support::field;
  return support::record<R>("AiWritingContextPreviewRequest", field("repoPath", &R::repo_path), field("task", &R::task),
                            field("baseReference", &R::base_reference, defaulted));
}

// The written text, Markdown as the provider gave it, and the provider call behind it.
struct AiWritingResult {
  std::string content;
  AiUsage usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;
  std::optional<std::string> routed_model;

  friend bool operator==(const AiWritingResult&, const AiWritingResult&) = default;
};

constexpr auto json_description(std::type_identity<AiWritingResult>) {
  using R = AiWritingResult;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("AiWritingResult", field("content", &R::content), field("usage", &R::usage),
                            field("requestId", &R::request_id, null_when_absent),
                            field("generationId", &R::generation_id, null_when_absent),
                            field("routedProvider", &R::routed_provider, null_when_absent),
                            field("routedModel", &R::routed_model, null_when_absent));
}

}  // namespace pelmor::ai

namespace pelmor::support {
extern template Decoded<ai::GenerateAiWritingRequest> read_json(const nlohmann::json&);
extern template Decoded<ai::AiWritingContextPreviewRequest> read_json(const nlohmann::json&);
extern template Decoded<ai::AiWritingTask> read_json(const nlohmann::json&);
extern template std::string write_json(const ai::AiWritingResult&);
}  // namespace pelmor::support
