/*
 * Sends one prepared request to a provider and collects its reply up to a size cap. The credential
 * is checked, authentication is added, all headers are checked, and only then is a SigV4 request
 * signed; the result is moved into an HTTP request. The body is gathered by callbacks while the
 * transfer runs, so an oversized reply can be stopped early. Failures come back as AiError values,
 * but a refusing HTTP status is still a reply, left for the caller to judge.
 */
#include "ai/api/provider_exchange.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "ai/api/bedrock_signing.h"

namespace pelmor::ai {

namespace {

// What a header field value may hold: no control character but tab.
bool is_field_value(std::string_view value) {
  // The cast matters where char is signed: the byte 0xC3 would be -61 there, fall below 0x20 and
  // make UTF-8 text look like control characters.
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// Stricter than a field value: only tab and printable ASCII pass. An empty value passes too.
bool is_request_id(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::optional<std::uint64_t> declared_length(const support::HttpResponse& head) {
  const auto text = head.header("Content-Length");
  if (!text) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  // The whole text must be a number that fits: "12a", an empty value and one beyond 64 bits all
  // count as no declared length. The cap on the received chunks then still holds.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

// The first bad header ends the check, and the error does not say which one it was.
std::expected<void, AiError> check_headers(const ProviderRequest& request) {
  for (const auto& header : request.headers) {
    if (!is_http_header_name(header.name) || !is_field_value(header.value)) {
      return std::unexpected(ai_error(error_code::auth_header_invalid));
    }
  }
  return {};
}

}  // namespace

AiError transport_error(const support::HttpFailure& failure) {
  switch (failure.kind) {
    case support::HttpFailureKind::timed_out:
      return ai_error(error_code::timeout);
    case support::HttpFailureKind::stopped:
      return ai_error(error_code::operation_cancelled);
    case support::HttpFailureKind::unreachable:
    case support::HttpFailureKind::other:
      break;
  }
  // Reached by the two kinds that break out of the switch.
  return ai_error(error_code::network);
}

// These are upper limits by kind of request; commit messages and writing share the one after the
// switch.
std::chrono::seconds request_timeout(AiRequestKind kind) {
  switch (kind) {
    case AiRequestKind::connection_test:
      return std::chrono::seconds(30);
    case AiRequestKind::conflict_resolution:
      return std::chrono::seconds(300);
    case AiRequestKind::commit_message:
    case AiRequestKind::writing:
      break;
  }
  return std::chrono::seconds(120);
}

std::optional<std::string> reply_request_id(const std::vector<support::HttpHeader>& headers) {
  auto chosen = support::find_header(headers, "x-request-id");
  if (!chosen) chosen = support::find_header(headers, "request-id");
  // The second header is tried only when the first is absent. An unprintable "x-request-id" gives
  // none, even beside a good "request-id".
  if (!chosen || !is_request_id(*chosen)) return std::nullopt;
  return std::string(*chosen);
}

std::expected<ProviderReply, AiError> read_response(const support::HttpClient& client, support::HttpRequest request,
                                                    std::size_t cap) {
  // A time-out of zero would mean none to libcurl.
  if (request.timeout && *request.timeout <= std::chrono::milliseconds::zero()) {
    return std::unexpected(ai_error(error_code::timeout));
  }
  // The callbacks can only say stop, so this flag keeps the reason. Both it and the body are
  // captured by reference and must outlive perform.
  bool too_large = false;
  std::string body;
  // The caller's own callback is moved into the new one before being replaced, and is asked first.
  // When it refuses, the flag stays false, so the outcome is whatever perform reports.
  request.on_headers = [&, caller_sees = std::move(request.on_headers)](const support::HttpResponse& head) {
    if (caller_sees && !caller_sees(head)) return false;
    const auto length = declared_length(head);
    // A length equal to the cap is allowed. Being at most the cap also makes the cast to size_t
    // below lossless.
    if (length && *length > cap) {
      too_large = true;
      return false;
    }
    if (length) body.reserve(static_cast<std::size_t>(*length));
    return true;
  };
  request.on_body_chunk = [&](const support::HttpResponse&, std::string_view chunk) {
    // Written as a subtraction so that it cannot overflow; the body never exceeds the cap, so it
    // cannot wrap either. With a cap of 10 and 8 bytes held, a chunk of 2 fits and one of 3 stops
    // the transfer.
    if (chunk.size() > cap - body.size()) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto response = client.perform(request);
  // Tested before the response, because a stop asked for by the callbacks must not be reported as
  // a transport error.
  if (too_large) return std::unexpected(ai_error(error_code::response_too_large));
  if (!response) return std::unexpected(transport_error(response.error()));
  return ProviderReply{.status = static_cast<std::uint16_t>(response->status),
                       .headers = std::move(response->headers),
                       .body = std::move(body)};
}

std::expected<ProviderReply, AiError> send_provider_request(const support::HttpClient& client, ProviderRequest request,
                                                            const EffectiveAiConfiguration& config,
                                                            std::optional<std::string_view> credential,
                                                            const OperationContext& context,
                                                            const ProviderExchange& exchange) {
  const bool signed_request = config.auth_mode == AiAuthMode::aws_sig_v4;
  // The signer reads its credential as a JSON document, where a line break is no harm.
  if (!signed_request && credential && !is_field_value(*credential)) {
    return std::unexpected(ai_error(error_code::api_key_invalid));
  }
  // For SigV4 the credential is withheld here and goes to the signer alone. A missing credential
  // becomes an empty string in both cases.
  auto authenticated = authenticate(std::move(request), config, signed_request ? "" : credential.value_or(""));
  if (!authenticated) return std::unexpected(std::move(authenticated.error()));
  request = std::move(*authenticated);
  // Placed after authenticate, so the headers that it adds are checked as well.
  if (auto checked = check_headers(request); !checked) return std::unexpected(std::move(checked.error()));
  if (signed_request) {
    // The extra headers are on the request by now, so the signature covers them.
    auto signature = sign_bedrock_request(request, credential.value_or(""), request.body, context.clocks->wall());
    if (!signature) return std::unexpected(std::move(signature.error()));
  }

  // From here on the request is emptied by moves, so signing, which needs its body, has to be
  // finished. A time limit that has already run out is turned into a timeout by read_response.
  support::HttpRequest outgoing{.method = std::move(request.method),
                                .url = std::move(request.url),
                                .body = std::move(request.body),
                                .timeout = context.time_limit(exchange.timeout),
                                .stop = context.stop};
  outgoing.headers.reserve(request.headers.size());
  for (auto& header : request.headers) outgoing.headers.push_back({std::move(header.name), std::move(header.value)});
  return read_response(client, std::move(outgoing), exchange.reply_cap);
}

}  // namespace pelmor::ai
