/*
 * Builds AI errors and serialises them through one codec: write_ai_error_json sizes a writer from
 * size_hint, lets the codec fill it and takes the text.
 */
#include "ai/ai_error.h"

#include <utility>

#include "support/json_writer.h"

namespace pelmor::ai {

AiError ai_error(AiErrorCode code) { return AiError{.code = code}; }

AiError ai_error(AiErrorCode code, std::string detail) { return AiError{.code = code, .detail = std::move(detail)}; }

std::unexpected<AiError> fail(AiErrorCode code) { return std::unexpected(ai_error(code)); }

// 1024 bytes give 1 and 1025 give 2. Adding the remainder after the division, rather than 1023
// before it, cannot overflow near the largest value.
std::uint64_t whole_kib(std::uint64_t bytes) { return bytes / 1024 + (bytes % 1024 == 0 ? 0 : 1); }

AiError context_too_large(std::uint64_t context_bytes, std::uint32_t limit_kib) {
  // Rounding up keeps a slight excess visible: 131073 bytes against a limit of 128 are reported as
  // 129.
  return AiError{.code = error_code::context_too_large,
                 .context_size_kib = whole_kib(context_bytes),
                 .context_limit_kib = limit_kib};
}

AiError with_provider_response(AiError error, AiProviderResponseMetadata metadata) {
  error.provider = std::move(metadata);
  return error;
}

std::string write_ai_error_json(const AiError& error) {
  support::JsonWriter writer(support::JsonCodec<AiError>::size_hint(error));
  support::JsonCodec<AiError>::write(writer, error);
  return writer.take();
}

}  // namespace pelmor::ai

namespace pelmor::support {

void JsonCodec<ai::AiError>::write(JsonWriter& writer, const ai::AiError& error) {
  writer.begin_object();
  writer.key("code");
  writer.string(error.code.text());
  // Presence decides, not content: an empty detail is still written, as are sizes of 0 below.
  if (error.detail) {
    writer.key("detail");
    writer.string(*error.detail);
  }
  if (error.context_size_kib) {
    writer.key("contextSizeKib");
    writer.unsigned_integer(*error.context_size_kib);
  }
  if (error.context_limit_kib) {
    writer.key("contextLimitKib");
    writer.unsigned_integer(*error.context_limit_kib);
  }
  writer.end_object();
}

// At worst 78 bytes are fixed: 10 for the code's frame, 38 for the size, 29 for the limit and 1
// for the closing brace. The 12 more frame a detail with its comma, key, colon and quotes.
std::size_t JsonCodec<ai::AiError>::size_hint(const ai::AiError& error) {
  // The keys and numbers take 80 bytes at most; a detail's escapes are the writer's to grow for.
  return 80 + error.code.text().size() + (error.detail ? error.detail->size() + 12 : 0);
}

}  // namespace pelmor::support
