#pragma once
// Where an AI request may be sent. An endpoint is parsed once, here, and what goes on is the URL
// this parse gives, serialised again: the decision on https and on the local machine is made on
// the very address that is later sent (an IPv4 host in any form the URL standard reads, such as
// http://2130706433/, is judged as the address it stands for).

#include <expected>
#include <string_view>

#include "ai/ai_error.h"
#include "support/url.h"

namespace pelmor::ai {

// The endpoint, trimmed, as an absolute http or https URL with a host, no credentials, no query
// and no fragment; plain http only to this machine. The path is kept as it is.
std::expected<support::Url, AiError> validate_endpoint(std::string_view endpoint);

// The host is "localhost" (any case), an IPv4 address 127.x.x.x or the IPv6 address ::1 (not an
// IPv4-mapped one).
bool is_loopback(const support::Url& url);

}  // namespace pelmor::ai
