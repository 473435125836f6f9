/*
 * Builds the program's AI state from options, with defaults for what they omit, and fills two
 * slots of the runtime afterwards. Both later steps do nothing when the runtime is null, so
 * callers need no check of their own.
 */
#include "ai/ai_extension_state.h"

#include <utility>

#include "ai/api/keyring_ai_credential_store.h"

namespace pelmor::ai {
namespace {

std::shared_ptr<AiRuntime> built_runtime(const AiRuntimeFactory& factory) {
  auto runtime = factory ? factory() : AiRuntime::create();
  // A failed build carries an error, which is dropped here: callers see just a null pointer.
  return runtime ? std::move(*runtime) : nullptr;
}

}  // namespace

AiExtensionState::AiExtensionState(AiExtensionOptions options)
    : launch_overrides(options.launch_overrides ? std::move(*options.launch_overrides)
                                                : AiLaunchOverrides::from_process()),
      credential_store(options.credential_store ? std::move(options.credential_store)
                                                : std::make_shared<KeyringAiCredentialStore>()),
      runtime(built_runtime(options.runtime_factory)) {}

void AiExtensionState::initialise_chatgpt(std::filesystem::path folder, const ChatGptAccountsFactory& factory) {
  // A filled slot returns before the factory runs, so a repeated call makes no second account
  // manager.
  if (!runtime || !factory || runtime->chatgpt_accounts()) return;
  runtime->set_chatgpt_accounts(factory(std::move(folder)));
}

void AiExtensionState::load_structured_output_modes(const std::map<std::string, std::string>& stored) {
  if (runtime) runtime->load_structured_output_modes(stored);
}

}  // namespace pelmor::ai
