#pragma once
// Whether a conflicted file could go to AI conflict resolution, asked before the user does: the
// path and content checks of a resolution run up to the parsed regions, against a fixed ceiling
// rather than the configured limit. Nothing is sent, registered or recorded, and whether AI is on
// or consented to is not asked.

#include <cstdint>

#include "ai/conflicts/conflict_records.h"
#include "ai/operation_context.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// The largest file the check lets through, whatever the configured conflict context limit.
inline constexpr std::uint64_t conflict_eligibility_limit = std::uint64_t{1024} * 1024;

// Eligible, or the code of the first check that failed: resolving the configuration, the exclusion
// patterns ("sensitivePath", before git runs) and the preparation of the conflict. Blocking.
AiConflictEligibility conflict_eligibility(const AiExtensionState& ai, const settings::SettingsStore& store,
                                           const ResolveConflictWithAiRequest& request,
                                           const OperationContext& context = {});

}  // namespace pelmor::ai
