#pragma once
// Signing of Bedrock requests with the IAM credentials a profile keeps in its key slot: SigV4 for
// the service "bedrock", in the region the endpoint's host names.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/api/provider_request.h"

namespace pelmor::ai {

// The region of a Bedrock host: "bedrock-runtime.", "bedrock-runtime-fips." or "bedrock." + region
// + ".amazonaws.com"; "endpointInvalid" for any other host and an empty region.
std::expected<std::string, AiError> bedrock_signing_region(std::string_view url);

// Signs the request in place with the credentials of `key_text`; `body` must be the bytes sent.
// Sets "x-amz-date", "authorization" and, with a session token, "x-amz-security-token" (the last
// two marked sensitive), each replacing a header of that name. Fails, leaving the request
// unsigned, with "apiKeyInvalid" (checked first), "endpointInvalid", "authHeaderInvalid" (a header
// value that is not visible ASCII or tab) or "authentication".
std::expected<void, AiError> sign_bedrock_request(ProviderRequest& request, std::string_view key_text,
                                                  std::string_view body);
// The same at a given time.
std::expected<void, AiError> sign_bedrock_request(ProviderRequest& request, std::string_view key_text,
                                                  std::string_view body, std::chrono::system_clock::time_point at);

}  // namespace pelmor::ai
