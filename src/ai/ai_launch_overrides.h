#pragma once
// What the environment says about the AI features: the PELMOR_AI_* variables and the providers'
// own key and endpoint variables, read once per process and never changed afterwards. Each value is
// checked here and kept only when it is usable; the first variable that is not names itself in
// `invalid_variable`, and the configuration in force then refuses every AI request until the
// program starts again with a corrected environment.
//
// The record holds secrets (the explicit key, the providers' keys, the AWS credentials): nothing
// prints it, and an invalid variable is known by its name only, never by its value.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/ai/ai_enumerations.h"

namespace pelmor::settings {
struct Settings;
}

namespace pelmor::ai {

struct AiError;
struct EffectiveAiConfiguration;

// A variable's name and its value, trimmed.
using NamedValue = std::pair<std::string, std::string>;

// Environment entries as the system holds them: bytes, perhaps not UTF-8.
using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

struct AiLaunchOverrides {
  // One field per PELMOR_AI_ variable, absent when it is not set or not usable.
  std::optional<bool> enabled;
  std::optional<AiProvider> provider;
  std::optional<std::string> endpoint;
  std::optional<std::string> model;
  std::optional<std::string> commit_model;
  std::optional<std::string> explicit_api_key;
  std::optional<AiReasoningPreference> reasoning;
  std::optional<AiApiStyle> api_style;
  std::optional<std::string> request_path;
  std::optional<std::string> models_path;
  std::optional<AiAuthMode> auth_mode;
  std::optional<std::string> auth_header;
  std::optional<std::string> max_tokens_field;
  std::optional<std::map<std::string, std::string>> extra_headers;
  std::optional<std::string> azure_deployment;
  std::optional<std::string> azure_api_version;
  std::optional<OpenRouterPrivacy> openrouter_privacy;
  std::optional<bool> openrouter_allow_fallbacks;
  std::optional<bool> openrouter_require_parameters;
  std::optional<std::string> openrouter_max_prompt_price;  // the text as written
  std::optional<std::string> openrouter_max_completion_price;
  std::optional<std::uint32_t> commit_context_limit_kib;
  std::optional<std::uint32_t> conflict_context_limit_kib;
  std::optional<std::uint32_t> commit_max_tokens;
  std::optional<std::uint32_t> conflict_max_tokens;
  std::optional<std::string> commit_prompt;  // the file's whole text
  std::optional<std::string> conflict_prompt;
  std::optional<bool> include_commit_history;

  // The providers' standard variables, by provider: the variable's name and its trimmed value,
  // which may be empty.
  std::map<AiProvider, NamedValue> provider_api_keys;
  std::map<AiProvider, NamedValue> provider_endpoints;
  // {"accessKeyId","secretAccessKey","sessionToken"} from the three AWS variables.
  std::optional<std::string> aws_credentials;

  // The first PELMOR_AI_ variable, in reading order, that was empty or not usable.
  std::optional<std::string> invalid_variable;

  // The overrides of this process's environment; a relative prompt file is found from the working
  // directory.
  static AiLaunchOverrides from_process();
  // The overrides of `pairs`, in the order the environment lists them: a pair that is not UTF-8 is
  // passed over, and of two equal names the later counts. A relative prompt file is found from
  // `folder`.
  static AiLaunchOverrides from_values(const EnvironmentPairs& pairs, const std::filesystem::path& folder);
  // Fills the fields from the variables by name.
  static AiLaunchOverrides parse(const std::map<std::string, std::string>& variables,
                                 const std::filesystem::path& folder);

  // The key the environment supplies for the provider and authentication mode, or none.
  std::optional<std::string> api_key(AiProvider provider, AiAuthMode auth_mode) const;

  // The configuration in force for the selected profile of `settings.extensions.ai`, field by field
  // from these overrides, the profile and the provider's defaults. Pure: no file, keyring or
  // environment is read. Fails with invalidEnvironment (the variable's name as detail) or
  // chatGptConfigurationInvalid; nothing else makes it fail (effective_ai_configuration.cpp).
  std::expected<EffectiveAiConfiguration, AiError> resolve(const settings::Settings& settings) const;
};

}  // namespace pelmor::ai
