#pragma once
// The AI choices that the settings store by name: the provider a profile talks to, how it is asked
// and how the key goes with the request, the reasoning effort asked of it, a repository's
// commit-message style and OpenRouter's data and routing options. Read and written like every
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

// The request and reply shape of OpenAI-style endpoints.
enum class AiApiStyle { chat_completions, responses };

// How a request carries the credential: "Bearer " and the key, the key in the header the profile
// names, a Signature Version 4 signature, or nothing.
enum class AiAuthMode { bearer, header, aws_sig_v4, none };

// The reasoning effort the user asks for.
enum class AiReasoningPreference { automatic, off, provider_default, low, medium, high };

// A repository's preferred commit-message style.
enum class AiCommitMessageMode { repository_style, conventional_commits, free_form };

// What OpenRouter is asked about the data of a request: no provider that collects it, in addition
// only zero-retention endpoints, or the account's own setting.
enum class OpenRouterPrivacy { no_data_collection, strict_zdr, account_default };

// How OpenRouter orders the candidate providers: its own order, or by one measure.
enum class OpenRouterRoutingStrategy { default_order, price, latency, throughput };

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

constexpr auto json_description(std::type_identity<AiApiStyle>) {
  using enum AiApiStyle;
  return support::enumeration<AiApiStyle>({{chat_completions, "ChatCompletions"}, {responses, "Responses"}});
}

constexpr auto json_description(std::type_identity<AiAuthMode>) {
  using enum AiAuthMode;
  return support::enumeration<AiAuthMode>(
      {{bearer, "Bearer"}, {header, "Header"}, {aws_sig_v4, "AwsSigV4"}, {none, "None"}});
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

constexpr auto json_description(std::type_identity<OpenRouterPrivacy>) {
  using enum OpenRouterPrivacy;
  return support::enumeration<OpenRouterPrivacy>(
      {{no_data_collection, "NoDataCollection"}, {strict_zdr, "StrictZdr"}, {account_default, "AccountDefault"}});
}

constexpr auto json_description(std::type_identity<OpenRouterRoutingStrategy>) {
  using enum OpenRouterRoutingStrategy;
  return support::enumeration<OpenRouterRoutingStrategy>(
      {{default_order, "Default"}, {price, "Price"}, {latency, "Latency"}, {throughput, "Throughput"}});
}

}  // namespace pelmor::ai
