#pragma once
// AWS Signature Version 4 in its header form: the canonical request, the string to sign, the
// derived key and the headers that carry the signature. Service, region and time are the caller's;
// the payload is always hashed (no unsigned payloads, no x-amz-content-sha256 header) and the path
// is encoded once more, as every service but S3 expects.

#include <ctime>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/iam_credentials.h"

namespace pelmor::ai {

struct SigV4Request {
  std::string_view method;
  std::string_view url;                                      // absolute, as sent
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, in request order
  std::string_view body;
};

struct SigV4Header {
  std::string name;  // lower case
  std::string value;
  bool sensitive = false;
};

// "x-amz-date", "x-amz-security-token" with a session token, and "authorization", to be set on the
// request in place of any of the same name. Fails with a short reason when the URL does not parse.
std::expected<std::vector<SigV4Header>, std::string> sigv4_sign(const SigV4Request& request,
                                                                const IamCredentials& credentials,
                                                                std::string_view service, std::string_view region,
                                                                std::time_t at);

}  // namespace pelmor::ai
