#pragma once
// A ChatGPT profile as the settings window saves one: on the one route a ChatGPT account is used
// on, with no model chosen yet.

#include <string>
#include <utility>

#include "ai/ai_public_endpoints.h"
#include "settings/ai/ai_profile.h"

namespace pelmor::test {

inline ai::AiProfile chatgpt_profile(std::string id) {
  ai::AiProfile profile;
  profile.id = std::move(id);
  profile.provider = ai::AiProvider::chat_gpt;
  profile.endpoint = std::string(ai::public_endpoint::open_ai);
  profile.api_style = ai::AiApiStyle::responses;
  profile.request_path = "/responses";
  profile.models_path = "/models";
  profile.auth_header = "Authorization";
  return profile;
}

}  // namespace pelmor::test
