/*
 * Answers, for a provider, which endpoint, paths, authentication and token-limit field its
 * requests start from, by indexing a constant table with the enumerator's value. Rows carry no
 * provider tag, so position alone ties a row to its provider.
 */
#include "ai/ai_provider_defaults.h"

#include <array>
#include <cstddef>

#include "ai/ai_public_endpoints.h"

namespace pelmor::ai {
namespace {

using enum AiApiStyle;
using enum AiAuthMode;

// Indexed by the provider's value, in the order of AiProvider.
constexpr std::array<AiProviderDefaults, 12> table = {{
    {"", chat_completions, "/chat/completions", "/models", bearer, "Authorization", "max_tokens"},
    {public_endpoint::open_ai, chat_completions, "/chat/completions", "/models", bearer, "Authorization",
     "max_completion_tokens"},
    {public_endpoint::open_ai, responses, "/responses", "/models", bearer, "Authorization", ""},
    {public_endpoint::claude, chat_completions, "/messages", "/models", header, "x-api-key", "max_tokens"},
    {public_endpoint::bedrock, chat_completions, "/model/{model}/converse", "", bearer, "Authorization", "maxTokens"},
    {public_endpoint::mistral, chat_completions, "/chat/completions", "/models", bearer, "Authorization", "max_tokens"},
    {public_endpoint::google_gemini, chat_completions, "/chat/completions", "/models", bearer, "Authorization",
     "max_tokens"},
    {public_endpoint::open_router, chat_completions, "/chat/completions", "/models/user", bearer, "Authorization",
     "max_tokens"},
    {"", chat_completions, "/openai/deployments/{deployment}/chat/completions", "", header, "api-key",
     "max_completion_tokens"},
    {public_endpoint::ollama, chat_completions, "/chat/completions", "/models", bearer, "Authorization", "max_tokens"},
    {public_endpoint::lm_studio, chat_completions, "/chat/completions", "/models", bearer, "Authorization",
     "max_tokens"},
    {"", chat_completions, "/chat/completions", "/models", bearer, "Authorization", "max_tokens"},
}};

// Ties the row count to the enumeration: the last row has index 11, so open_ai_compatible must
// have the value 11. An enumerator inserted ahead of it that shifts this value breaks the build
// until a row is added; the order of the rows is not checked here.
static_assert(static_cast<std::size_t>(AiProvider::open_ai_compatible) + 1 == table.size());

}  // namespace

// operator[] checks no range, so the argument must be a real enumerator. The reference stays valid
// for the whole program, as the table is static.
const AiProviderDefaults& provider_defaults(AiProvider provider) { return table[static_cast<std::size_t>(provider)]; }

}  // namespace pelmor::ai
