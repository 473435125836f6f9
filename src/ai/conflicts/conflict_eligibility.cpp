#include "ai/conflicts/conflict_eligibility.h"

#include <string>

#include "ai/ai_extension_state.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/prepare_conflict.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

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
  if (auto included = require_included_conflict_file(git, request, *config); !included) {
    return not_eligible(included.error().code);
  }
  const auto prepared = prepare_conflict(context, request.repo_path, request.file_path, conflict_eligibility_limit);
  if (!prepared) return not_eligible(prepared.error().code);
  return {.eligible = true, .reason = std::nullopt};
}

}  // namespace pelmor::ai
