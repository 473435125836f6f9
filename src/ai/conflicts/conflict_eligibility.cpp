/*
 * Turns the first failing check into a reason code and otherwise reports the file eligible. The
 * configuration is resolved for the exclusion check, and the prepared conflict is dropped once it
 * has succeeded. No repository prompts are applied and no configuration is validated, so an
 * eligible file can still fail in the preview.
 */
#include "ai/conflicts/conflict_eligibility.h"

#include <string>

#include "ai/ai_extension_state.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/prepare_conflict.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

namespace {

AiConflictEligibility not_eligible(const AiErrorCode& code) {
  return {.eligible = false, .reason = std::string(code.text())};
}

}  // namespace

AiConflictEligibility conflict_eligibility(const AiExtensionState& ai, const settings::SettingsStore& store,
                                           const ResolveConflictWithAiRequest& request,
                                           const OperationContext& context) {
  const auto config = ai.launch_overrides.resolve(store.get_settings());
  if (!config) return not_eligible(config.error().code);
  if (auto included = require_included_conflict_file(store, request, *config); !included) {
    return not_eligible(included.error().code);
  }
  // With a configured limit of 512 KiB, a 600 KiB file can pass here and still be refused by the
  // preview.
  const auto prepared = prepare_conflict(context, request.repo_path, request.file_path, conflict_eligibility_limit);
  if (!prepared) return not_eligible(prepared.error().code);
  return {.eligible = true, .reason = std::nullopt};
}

}  // namespace pelmor::ai
