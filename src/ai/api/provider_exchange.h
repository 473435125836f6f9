#pragma once
// One provider request on the wire: the request kinds' time-outs, the sending of a built request
// with its credential or SigV4 signature, and the reading of the reply under a byte cap. The
// client hands a body over chunk by chunk while the transfer runs, so reading a reply is running
// the request whose reply it is: `read_response` performs a request and keeps its body up to the
// cap, and `send_provider_request` prepares a provider request and reads its reply so.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/api/provider_request.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "support/http_client.h"

namespace pelmor::ai {

// The caps replies are read under: answers (and refusals, and the connection test), model
// catalogues, and the exchanges of a sign-in.
inline constexpr std::size_t answer_reply_cap = 1'048'576;
inline constexpr std::size_t catalogue_reply_cap = 4'194'304;
inline constexpr std::size_t sign_in_reply_cap = 65'536;

// 30 s for a connection test, 300 s for conflict resolution, 120 s for the others.
std::chrono::seconds request_timeout(AiRequestKind kind);

// A transfer that got no reply, as its code without a detail (libcurl's text may name hosts and
// paths): "timeout", "operationCancelled" (the request's stop) or "network".
AiError transport_error(const support::HttpFailure& failure);

// A reply read whole.
struct ProviderReply {
  std::uint16_t status = 0;
  std::vector<support::HttpHeader> headers;
  std::string body;
};

// The value of "x-request-id", else of "request-id"; none when the header chosen holds a byte
// other than tab and visible ASCII or space (the other is not consulted then), or neither is there.
std::optional<std::string> reply_request_id(const std::vector<support::HttpHeader>& headers);

// Performs `request` and keeps its reply's body, whatever the status. "responseTooLarge" for a
// declared length above `cap`, before any byte of the body is read, and as soon as the body would
// pass `cap`; a body of exactly `cap` is kept. A transport failure is "timeout", "operationCancelled"
// (the request's stop) or "network", without a detail: libcurl's text may name hosts and paths.
// The request's own on_headers, when set, sees the head first, so a caller can tell a failure after
// the answer began from one that got no answer at all.
std::expected<ProviderReply, AiError> read_response(const support::HttpClient& client, support::HttpRequest request,
                                                    std::size_t cap);

// What one provider request is given besides itself.
struct ProviderExchange {
  std::chrono::milliseconds timeout;  // the request kind's, cut short by the context's deadline
  std::size_t reply_cap = answer_reply_cap;
};

// Sends `request` (its method, URL and body already set, with the protocol's headers) with the
// configuration's extra headers and the credential: the key as the configuration's
// authentication says, or for SigV4 the IAM credential document it signs with, at the context's
// wall-clock time. Nothing is sent when a header name is not a token or a value holds a control
// character other than tab ("authHeaderInvalid"), or the key holds one ("apiKeyInvalid"): libcurl
// would write a line break onto the wire. Redirects are not followed: a 3xx is the reply.
std::expected<ProviderReply, AiError> send_provider_request(const support::HttpClient& client, ProviderRequest request,
                                                            const EffectiveAiConfiguration& config,
                                                            std::optional<std::string_view> credential,
                                                            const OperationContext& context,
                                                            const ProviderExchange& exchange);

}  // namespace pelmor::ai
