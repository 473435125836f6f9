#include "ai/conflicts/conflict_eligibility.h"

#include <string>

#include "ai/ai_extension_state.h"
#include "ai/conflicts/prepare_conflict.h"
#include "ai/repository/context_paths.h"
#include "ai/repository/repository_policy.h"
#include "git/service/git_service.h"

namespace pelmor::ai {

namespace {

AiConflictEligibility not_eligible(const AiErrorCode& code) {
  return {.eligible = false, .reason = std::string(code.text())};
}

}  // namespace

AiConflictEligibility conflict_eligibility(const AiExtensionState& ai, const git::GitService& git,
                                           const ResolveConflictWithAiRequest& request,
                                           const OperationContext& context) {
  const auto config = ai.launch_overrides.resolve(git.get_settings());
  if (!config) return not_eligible(config.error().code);
  const RepositoryContextOptions options = repository_context_options(git, request.repo_path, *config);
  // Matched as a resolution run matches it, on the path as it would be read.
  if (excluded_path(normalise_repository_path(request.file_path), options.exclusions)) {
    return not_eligible(error_code::sensitive_path);
  }
  const auto prepared = prepare_conflict(context, request.repo_path, request.file_path, conflict_eligibility_limit);
  if (!prepared) return not_eligible(prepared.error().code);
  return {.eligible = true, .reason = std::nullopt};
}

}  // namespace pelmor::ai
