/*
 * Runs one small provider request as a registered operation. The outer function registers the id,
 * ties a ChatGPT probe to its profile and checks the link, then the inner one asks for the effort
 * levels, sends the request and checks the link again. Each outcome after registration passes
 * through a single finish call, so the early error returns cannot leave the id registered.
 */
#include "ai/commands/connection_probe.h"

#include <chrono>
#include <optional>

#include "ai/ai_extension_state.h"
#include "ai/ai_operation_frame.h"
#include "ai/api/ai_request_budget.h"
#include "ai/api/claude/claude_effort.h"
#include "ai/api/provider_loop.h"
#include "ai/commands/configuration_resolution.h"

namespace pelmor::ai {
namespace {

// Every blocking step takes the operation's stop, so a cancel ends the one in flight; the check
// after each step makes the cancel the outcome even when the step finished meanwhile.
std::expected<ConnectionProbe, AiError> probe_body(AiRuntime& runtime, const settings::SettingsStore& store,
                                                   const EffectiveAiConfiguration& config,
                                                   const std::string& credential, const AiCancellationToken& token,
                                                   std::shared_ptr<const OperationClocks> clocks) {
  // One context serves both network steps, so a single cancel reaches whichever of them is
  // running.
  const OperationContext context{.stop = token.stop_token(), .clocks = std::move(clocks)};
  // A failure here does not end the probe. It means that the capability reported by the call
  // itself is used further down.
  const auto described = discover_effort(*runtime.client(), config, credential, context);
  if (token.cancelled()) return fail(error_code::operation_cancelled);

  const ProviderCall call{.credential = credential.empty() ? std::nullopt : std::optional<std::string>(credential),
                          .system_text = std::string(probe_system_text),
                          .user_text = std::string(probe_user_text),
                          .max_output_tokens = probe_output_tokens,
                          .kind = AiRequestKind::connection_test};
  AiRequestBudget budget;
  auto run = run_provider(call, runtime, config, budget, context);
  // Comes before the look at the run's own error. An interrupted call may fail with some other
  // code, and the caller should still learn that the operation was cancelled.
  if (token.cancelled()) return fail(error_code::operation_cancelled);
  if (!run) return std::unexpected(std::move(run.error()));
  // The link may have changed while the request was under way, and an answer obtained under the
  // earlier link must not be reported for the present one.
  if (auto unchanged = require_unchanged_chatgpt_profile(store, config); !unchanged) {
    return std::unexpected(std::move(unchanged.error()));
  }
  return ConnectionProbe{.result = std::move(run->result),
                         .effort_capability = described ? *described : std::move(run->effort_capability)};
}

}  // namespace

std::expected<ConnectionProbe, AiError> run_connection_probe(AiExtensionState& ai, const settings::SettingsStore& store,
                                                             const EffectiveAiConfiguration& config,
                                                             const std::string& credential,
                                                             std::shared_ptr<const OperationClocks> clocks) {
  // Kept in a variable because registering, attaching and finishing must all name the same
  // operation.
  const std::string id = resolved_operation_id("", "connection-", clocks->wall());
  const auto token = ai.operations.begin(id);
  // Returns before the block that leads to finish, so an id this call failed to register is not
  // finished by it.
  if (!token) return std::unexpected(token.error());

  // Called on the spot: a return inside leaves only the lambda, and control still reaches the
  // finish call below.
  auto outcome = [&]() -> std::expected<ConnectionProbe, AiError> {
    if (config.provider == AiProvider::chat_gpt) {
      // Attached before the link is checked. A disconnect after this point cancels the probe, and
      // one before it is caught by the check; in the opposite order, one falling between the two
      // would go unnoticed.
      if (auto attached = ai.operations.attach_profile(id, config.profile_id); !attached) {
        return std::unexpected(std::move(attached.error()));
      }
      if (auto unchanged = require_unchanged_chatgpt_profile(store, config); !unchanged) {
        return std::unexpected(std::move(unchanged.error()));
      }
    }
    if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
    return probe_body(*ai.runtime, store, config, credential, *token, clocks);
  }();
  ai.operations.finish(id);
  return outcome;
}

}  // namespace pelmor::ai
