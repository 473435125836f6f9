#pragma once
// A fresh identifier of this installation, stored in the account registry at the first sign-in and
// sent with every authorisation request after it.

#include <expected>
#include <string>

#include "ai/ai_error.h"

namespace pelmor::ai::chatgpt {

// "urn:uuid:" and a random version-4 UUID in lower-case hexadecimal; chatGptStorageFailed when the
// random source fails.
std::expected<std::string, AiError> host_id();

}  // namespace pelmor::ai::chatgpt
