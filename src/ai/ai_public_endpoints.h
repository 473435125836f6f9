#pragma once
// The providers' own interfaces, as built into the program: the address a profile talks to when
// neither it nor the environment names another. Tests reach local stand-ins through a profile's
// endpoint, never by changing these.

#include <string_view>

namespace pelmor::ai::public_endpoint {

inline constexpr std::string_view open_ai = "https://api.openai.com/v1";
inline constexpr std::string_view claude = "https://api.anthropic.com/v1";
inline constexpr std::string_view bedrock = "https://bedrock-runtime.eu-west-2.amazonaws.com";
inline constexpr std::string_view mistral = "https://api.mistral.ai/v1";
inline constexpr std::string_view google_gemini = "https://generativelanguage.googleapis.com/v1beta/openai";
inline constexpr std::string_view open_router = "https://openrouter.ai/api/v1";
// The issuer of ChatGPT accounts: sign-in, tokens, its keys and revocation.
inline constexpr std::string_view chat_gpt_issuer = "https://auth.openai.com";
inline constexpr std::string_view ollama = "http://127.0.0.1:11434/v1";
inline constexpr std::string_view lm_studio = "http://127.0.0.1:1234/v1";

}  // namespace pelmor::ai::public_endpoint
