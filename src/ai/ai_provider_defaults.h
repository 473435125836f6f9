#pragma once
// What a provider's requests use when neither the environment nor the stored profile says
// otherwise. An empty endpoint means that the user must give one (Azure's resource, a compatible
// server). "{model}" and "{deployment}" stay in the paths until a request address is built.

#include <string_view>

#include "settings/ai/ai_enumerations.h"

namespace pelmor::ai {

struct AiProviderDefaults {
  std::string_view endpoint;
  AiApiStyle api_style;
  std::string_view request_path;
  std::string_view models_path;
  AiAuthMode auth_mode;
  std::string_view auth_header;
  std::string_view max_tokens_field;
};

// The same for every provider.
inline constexpr std::string_view default_azure_api_version = "2024-10-21";

const AiProviderDefaults& provider_defaults(AiProvider provider);

}  // namespace pelmor::ai
