#pragma once
// Digests and encodings on OpenSSL.

#include <string>
#include <string_view>

namespace pelmor::support {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

// Base64 with the standard alphabet, padded with "=".
std::string base64_encode(std::string_view bytes);

}  // namespace pelmor::support
