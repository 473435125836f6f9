#pragma once
// AWS IAM credentials as a Bedrock profile holds them in its key slot: a small JSON text with the
// access key id, the secret access key and an optional session token.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"

namespace pelmor::ai {

struct IamCredentials {
  std::string access_key_id;                 // as written, never blank
  std::string secret_access_key;             // as written, never blank
  std::optional<std::string> session_token;  // trimmed; a blank one is none
};

// Reads {"accessKeyId", "secretAccessKey", "sessionToken"} (other keys passed over, a key twice
// refused) or the array of the three values in that order. Fails with "apiKeyInvalid" and nothing
// else: the text is a secret.
std::expected<IamCredentials, AiError> parse_iam_credentials(std::string_view text);

bool is_iam_credentials_json(std::string_view text);

}  // namespace pelmor::ai
