#pragma once
// The reader of a ChatGPT account's streamed reply: server-sent events fed chunk by chunk as they
// arrive, up to the one that carries the final response or an error. Only new bytes are scanned
// for the end of an event, and only the unread tail is kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"
#include "support/http_client.h"

namespace pelmor::ai::chatgpt {

// The most bytes one streamed reply may have, counted over everything pushed.
inline constexpr std::uint64_t most_stream_bytes = 1'048'576;

class EventParser {
 public:
  // `headers` are the reply's, for the request id of an error event's detail.
  explicit EventParser(std::vector<support::HttpHeader> headers) : headers_(std::move(headers)) {}

  // None while no event has settled the reply; the "response" of "response.completed"; or the
  // error: "responseTooLarge", "invalidResponse", or the service's error of an "error" or
  // "response.failed" event. Bytes after the deciding event are left unread.
  std::expected<std::optional<nlohmann::json>, AiError> push(std::span<const std::byte> chunk);
  std::expected<std::optional<nlohmann::json>, AiError> push(std::string_view chunk);

 private:
  std::vector<support::HttpHeader> headers_;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of `pending_` already known to hold no event end
  std::uint64_t received_ = 0;
};

}  // namespace pelmor::ai::chatgpt
