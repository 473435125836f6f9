#pragma once
// The records the commit-message commands exchange with the pages: the generation request, the kind
// of commit being written, and the generated messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ai/ai_usage.h"
#include "settings/ai/ai_enumerations.h"
#include "support/record_description.h"

namespace pelmor::ai {

// The kind of commit: an ordinary one, an amendment, or the one that concludes the repository
// operation of that name.
enum class AiCommitWorkflow { normal, amend, merge, rebase, cherry_pick, revert };

constexpr auto json_description(std::type_identity<AiCommitWorkflow>) {
  using enum AiCommitWorkflow;
  return support::enumeration<AiCommitWorkflow>({{normal, "Normal"},
                                                 {amend, "Amend"},
                                                 {merge, "Merge"},
                                                 {rebase, "Rebase"},
                                                 {cherry_pick, "CherryPick"},
                                                 {revert, "Revert"}});
}

// The name the command table gives the type of a direct command argument.
constexpr std::string_view command_type_name(std::type_identity<AiCommitWorkflow>) { return "AiCommitWorkflow"; }

// "normal commit", "amended commit", "merge commit", ...: the workflow in context and prompt texts.
std::string_view workflow_description(AiCommitWorkflow workflow);

inline constexpr std::string_view u8_word = "u8";
using CandidateCountCodec = support::IntegerCodec<std::uint8_t, u8_word>;

struct GenerateAiCommitMessagesRequest {
  std::string repo_path;
  std::uint32_t subject_limit = 0;  // characters of the subject line; 0: no limit
  std::string operation_id;         // empty: the operation frame makes one
  std::uint8_t candidate_count = 1;
  AiCommitMessageMode mode = AiCommitMessageMode::repository_style;
  std::string commit_type;
  std::string scope;
  std::string language;
  std::string issue_key;
  std::string additional_instruction;
  AiCommitWorkflow workflow = AiCommitWorkflow::normal;
  std::string existing_message;

  friend bool operator==(const GenerateAiCommitMessagesRequest&, const GenerateAiCommitMessagesRequest&) = default;
};

constexpr auto json_description(std::type_identity<GenerateAiCommitMessagesRequest>) {
  using R = GenerateAiCommitMessagesRequest;
  using support::defaulted;
  using support::field;
  return support::record<R>(
      "GenerateAiCommitMessagesRequest", field("repoPath", &R::repo_path), field("subjectLimit", &R::subject_limit),
      field("operationId", &R::operation_id, defaulted),
      field<CandidateCountCodec>("candidateCount", &R::candidate_count, defaulted), field("mode", &R::mode, defaulted),
      field("commitType", &R::commit_type, defaulted), field("scope", &R::scope, defaulted),
      field("language", &R::language, defaulted), field("issueKey", &R::issue_key, defaulted),
      field("additionalInstruction", &R::additional_instruction, defaulted), field("workflow", &R::workflow, defaulted),
      field("existingMessage", &R::existing_message, defaulted));
}

// One generated message and the provider call behind it.
struct AiCommitMessageResult {
  std::string message;
  AiUsage usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;
  std::optional<std::string> routed_model;

  friend bool operator==(const AiCommitMessageResult&, const AiCommitMessageResult&) = default;
};

constexpr auto json_description(std::type_identity<AiCommitMessageResult>) {
  using R = AiCommitMessageResult;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("AiCommitMessageResult", field("message", &R::message), field("usage", &R::usage),
                            field("requestId", &R::request_id, null_when_absent),
                            field("generationId", &R::generation_id, null_when_absent),
                            field("routedProvider", &R::routed_provider, null_when_absent),
                            field("routedModel", &R::routed_model, null_when_absent));
}

struct AiCommitCandidatesResult {
  std::vector<AiCommitMessageResult> candidates;  // in candidate order

  friend bool operator==(const AiCommitCandidatesResult&, const AiCommitCandidatesResult&) = default;
};

constexpr auto json_description(std::type_identity<AiCommitCandidatesResult>) {
  using R = AiCommitCandidatesResult;
  return support::record<R>("AiCommitCandidatesResult", support::field("candidates", &R::candidates));
}

}  // namespace pelmor::ai

namespace pelmor::support {
extern template Decoded<ai::GenerateAiCommitMessagesRequest> read_json(const nlohmann::json&);
extern template Decoded<ai::AiCommitWorkflow> read_json(const nlohmann::json&);
extern template std::string write_json(const ai::AiCommitMessageResult&);
extern template std::string write_json(const ai::AiCommitCandidatesResult&);
}  // namespace pelmor::support
