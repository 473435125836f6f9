#pragma once
// One provider request as it is built, authenticated and signed before the sender hands it to the
// HTTP client: method, URL, the headers in order with repeats, and the body bytes.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

struct ProviderHeader {
  std::string name;
  std::string value;
  bool sensitive = false;  // carries a secret: never logged or shown
};

struct ProviderRequest {
  std::string method = "POST";
  std::string url;
  std::vector<ProviderHeader> headers;
  std::string body;
};

// An RFC 9110 token: one or more of letters, digits and "!#$%&'*+-.^_`|~".
bool is_http_header_name(std::string_view name);

// The request with the key in the header the configuration names (none when the key is empty, nor
// for IAM signing, which happens when the request is sent) and then every extra header, in
// ascending name order, each appended beside any header of the same name. Fails with
// "apiKeyInvalid" (IAM credentials as a Bedrock bearer key, a control character in a header key)
// or "authHeaderInvalid"; no error carries the key.
std::expected<ProviderRequest, AiError> authenticate(ProviderRequest request, const EffectiveAiConfiguration& config,
                                                     std::string_view api_key);

// The request URL: the validated endpoint with the template's segments appended, "{model}" as the
// model and "{deployment}" as the Azure deployment, each segment percent-encoded ("/" in a model
// name as %2F), and Azure's api-version as the query. Fails with the endpoint's check, or with
// "deploymentRequired", "modelRequired" or "endpointInvalid".
std::expected<std::string, AiError> endpoint_with_path(const EffectiveAiConfiguration& config,
                                                       std::string_view path_template);

}  // namespace pelmor::ai
