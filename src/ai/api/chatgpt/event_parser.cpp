/*
 * Cuts a byte stream that arrives in arbitrary chunks into server-sent events and returns the
 * finished response when its event comes. push appends each chunk to pending_, event_end finds the
 * blank line closing an event, and event_data extracts the JSON text. Unfinished bytes wait in
 * pending_ for the next call, with scanned_ marking how far they were searched. A completed
 * response or an error ends the loop, and the caller is expected to stop pushing then.
 */
#include "ai/api/chatgpt/event_parser.h"

#include <limits>
#include <string_view>

#include "ai/api/chatgpt/chatgpt_error.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai::chatgpt {

namespace {

using nlohmann::json;

// The end of the first blank line ("\n\n" or "\r\n\r\n") starting at or after `from`, or npos.
std::size_t event_end(std::string_view bytes, std::size_t from) {
  // For "a\r\n\r\n" the first "\n" is at 2, with "\r" before it and "\r\n" after it, so the result
  // is 5, just past the separator.
  for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
    if (at >= 1 && bytes[at - 1] == '\r' && at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
      return at + 3;
    }
  }
  return std::string_view::npos;
}

// The "data:" lines' texts, their leading white space removed, joined by "\n".
std::string event_data(std::string_view event) {
  std::string data;
  bool first = true;
  while (!event.empty()) {
    const std::size_t end = event.find('\n');
    std::string_view line = event.substr(0, end);
    event = end == std::string_view::npos ? std::string_view() : event.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("data:")) continue;
    line.remove_prefix(5);
    const std::size_t text = line.find_first_not_of(" \t");
    line = text == std::string_view::npos ? std::string_view() : line.substr(text);
    // The lines "data: {" and "data: }" give "{\n}", which is still one JSON text. An event
    // without data lines gives an empty string.
    if (!first) data += '\n';
    data += line;
    first = false;
  }
  return data;
}

}  // namespace

std::expected<std::optional<json>, AiError> EventParser::push(std::span<const std::byte> chunk) {
  return push(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
}

std::expected<std::optional<json>, AiError> EventParser::push(std::string_view chunk) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // The count stops at the largest value instead of wrapping, so a huge total cannot slip back
  // under the limit tested next.
  received_ = chunk.size() > most - received_ ? most : received_ + chunk.size();
  if (received_ > most_stream_bytes) return std::unexpected(ai_error(error_code::response_too_large));
  pending_.append(chunk);

  std::size_t start = 0;
  std::expected<std::optional<json>, AiError> outcome = std::nullopt;
  while (pending_.size() - start >= 2) {
    // If "data: x\r\n\r" was scanned, scanned_ is 10. When "\n" arrives, the search resumes at 7,
    // the first byte of the separator, and finds the end at 11.
    const std::string_view rest = std::string_view(pending_).substr(start);
    // A separator may have begun in the last three bytes already scanned.
    const std::size_t from = scanned_ > start + 3 ? scanned_ - start - 3 : 0;
    const std::size_t end = event_end(rest, from);
    if (end == std::string_view::npos) {
      scanned_ = pending_.size();
      break;
    }
    const std::string_view event = rest.substr(0, end);
    start += end;
    scanned_ = start;
    // Validity is tested on a whole event, not on a chunk, because a chunk may end in the middle
    // of a multi-byte character.
    if (!support::is_valid_utf8(event)) {
      outcome = std::unexpected(ai_error(error_code::invalid_response));
      break;
    }
    const std::string data = event_data(event);
    if (data.empty() || data == "[DONE]") continue;
    json value = json::parse(data, nullptr, false);
    if (value.is_discarded()) {
      outcome = std::unexpected(ai_error(error_code::invalid_response));
      break;
    }
    const json* type = value.is_object() && value.contains("type") ? &value.at("type") : nullptr;
    // Events without a string type are skipped, and so are types not named below, such as partial
    // text: the completed event carries the whole response.
    if (type == nullptr || !type->is_string()) continue;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "error" || name == "response.failed") {
      // The HTTP status was already a success, so 200 is passed on and the error comes from the
      // event's code, or is "unavailable" when the table lacks it.
      outcome = std::unexpected(provider_error(200, headers_, value));
      break;
    }
    if (name == "response.completed") {
      const auto response = value.find("response");
      if (response != value.end() && response->is_object() && response->contains("status") &&
          response->at("status") == "completed") {
        outcome = std::optional<json>(std::move(*response));
      } else {
        outcome = std::unexpected(ai_error(error_code::invalid_response));
      }
      break;
    }
    if (name == "response.incomplete") {
      outcome = std::unexpected(ai_error(error_code::invalid_response));
      break;
    }
  }
  // Erasing waits until the loop is over because the views above point into pending_. scanned_ is
  // at least start here, so moving it back by the same amount cannot wrap.
  pending_.erase(0, start);
  scanned_ -= start;
  return outcome;
}

}  // namespace pelmor::ai::chatgpt
