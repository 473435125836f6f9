#pragma once
// The AI choices that the settings store by name: the provider a profile talks to, the reasoning
// effort asked of it, and a repository's commit-message style. Read and written like every
// enumeration of the records (json_record.h, toml_record.h): the exact name, in either form.

#include <type_traits>

#include "support/record_description.h"

namespace pelmor::ai {

// Where AI requests go; `disabled` means that none is configured.
enum class AiProvider {
  disabled,
  open_ai,
  chat_gpt,
  claude,
  bedrock,
  mistral,
  google_gemini,
  open_router,
  azure_open_ai,
  ollama,
  lm_studio,
  open_ai_compatible,
};

// The reasoning effort the user asks for.
enum class AiReasoningPreference { automatic, off, provider_default, low, medium, high };

// A repository's preferred commit-message style.
enum class AiCommitMessageMode { repository_style, conventional_commits, free_form };

constexpr auto json_description(std::type_identity<AiProvider>) {
  using enum AiProvider;
  return support::enumeration<AiProvider>({{disabled, "Disabled"},
                                           {open_ai, "OpenAi"},
                                           {chat_gpt, "ChatGpt"},
                                           {claude, "Claude"},
                                           {bedrock, "Bedrock"},
                                           {mistral, "Mistral"},
                                           {google_gemini, "GoogleGemini"},
                                           {open_router, "OpenRouter"},
                                           {azure_open_ai, "AzureOpenAi"},
                                           {ollama, "Ollama"},
                                           {lm_studio, "LmStudio"},
                                           {open_ai_compatible, "OpenAiCompatible"}});
}

constexpr auto json_description(std::type_identity<AiReasoningPreference>) {
  using enum AiReasoningPreference;
  return support::enumeration<AiReasoningPreference>({{automatic, "Automatic"},
                                                      {off, "Off"},
                                                      {provider_default, "ProviderDefault"},
                                                      {low, "Low"},
                                                      {medium, "Medium"},
                                                      {high, "High"}});
}

constexpr auto json_description(std::type_identity<AiCommitMessageMode>) {
  using enum AiCommitMessageMode;
  return support::enumeration<AiCommitMessageMode>(
      {{repository_style, "RepositoryStyle"}, {conventional_commits, "ConventionalCommits"}, {free_form, "FreeForm"}});
}

}  // namespace pelmor::ai
