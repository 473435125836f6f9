#pragma once
// All AI state of the running program, built once before the first window and kept for the life
// of the process: the launch overrides read from the environment, the credential store, the AI
// runtime when its client could be built, the running operations, the conflict proposals, the
// permit of the ChatGPT account commands and the flag of a running OpenRouter sign-in.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_account_lock.h"
#include "ai/ai_error.h"
#include "ai/ai_launch_overrides.h"
#include "ai/ai_operation_registry.h"
#include "ai/ai_runtime.h"
#include "ai/ai_worker_group.h"
#include "ai/api/ai_credential_store.h"
#include "ai/conflicts/conflict_session_store.h"

namespace pelmor::ai {

using AiRuntimeFactory = std::function<std::expected<std::shared_ptr<AiRuntime>, AiError>()>;
// Makes the account manager over its storage folder.
using ChatGptAccountsFactory = std::function<std::shared_ptr<chatgpt::ChatGptAccounts>(std::filesystem::path)>;

// What tests replace; each absent field takes the program's own.
struct AiExtensionOptions {
  std::optional<AiLaunchOverrides> launch_overrides{};    // absent: those of this process's environment
  AiRuntimeFactory runtime_factory{};                     // absent: AiRuntime::create() with the system's trust
  std::shared_ptr<AiCredentialStore> credential_store{};  // absent: the desktop keyring
};

struct AiExtensionState {
  AiExtensionState() : AiExtensionState(AiExtensionOptions{}) {}
  // Never fails: a runtime that cannot be built stays absent, silently, for the process's life.
  explicit AiExtensionState(AiExtensionOptions options);
  AiExtensionState(const AiExtensionState&) = delete;
  AiExtensionState& operator=(const AiExtensionState&) = delete;

  const AiLaunchOverrides launch_overrides;
  const std::shared_ptr<AiCredentialStore> credential_store;
  const std::shared_ptr<AiRuntime> runtime;  // null when absent
  AiOperationRegistry operations;
  ConflictSessionStore conflict_sessions;
  AiAccountLock chatgpt_account_lock;
  std::atomic<bool> openrouter_sign_in{false};
  // Last, so that it waits for abandoned workers while everything else they reach is still there.
  AiWorkerGroup workers;

  // Puts the account manager over `folder` into the runtime's slot, unless the slot is filled
  // already; nothing without a runtime or without a factory.
  void initialise_chatgpt(std::filesystem::path folder, const ChatGptAccountsFactory& factory);
  // The stored modes into the runtime's cache; nothing without a runtime.
  void load_structured_output_modes(const std::map<std::string, std::string>& stored);
};

}  // namespace pelmor::ai
