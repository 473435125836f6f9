#pragma once
// The one error of every AI operation: a code of the fixed vocabulary, a detail for the user, the
// sizes of a context that was too large, and the diagnostics of the provider reply behind it. An AI
// command that fails answers the JSON object of the error; the diagnostics stay on this side, where
// the usage history records them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error_code.h"
#include "ai/ai_usage.h"
#include "support/record_description.h"

namespace pelmor::ai {

// What a provider reply said about itself, each as far as the reply told.
struct AiProviderResponseMetadata {
  std::optional<AiUsage> usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;  // the upstream a routing service chose
  std::optional<std::string> routed_model;
  std::optional<std::string> finish_reason;
  std::optional<std::string> diagnostic;  // only values safe to keep
  std::uint64_t response_bytes = 0;       // of the reply body; 0 where it was not measured

  friend bool operator==(const AiProviderResponseMetadata&, const AiProviderResponseMetadata&) = default;
};

struct AiError {
  AiErrorCode code;
  std::optional<std::string> detail;                   // such as a status number or a variable's name
  std::optional<std::uint64_t> context_size_kib;       // contextTooLarge only, rounded up
  std::optional<std::uint32_t> context_limit_kib;      // set with context_size_kib
  std::optional<AiProviderResponseMetadata> provider;  // never written into the JSON form

  friend bool operator==(const AiError&, const AiError&) = default;
};

AiError ai_error(AiErrorCode code);
AiError ai_error(AiErrorCode code, std::string detail);
// The failure of a fallible call whose code says all there is to say.
std::unexpected<AiError> fail(AiErrorCode code);
// Bytes in whole KiB, a remainder counting as one more: how every context size is reported.
std::uint64_t whole_kib(std::uint64_t bytes);
// contextTooLarge for a context of `context_bytes` against a limit of `limit_kib`.
AiError context_too_large(std::uint64_t context_bytes, std::uint32_t limit_kib);

// The error with the reply's diagnostics, in place of any it held.
AiError with_provider_response(AiError error, AiProviderResponseMetadata metadata);

// The error's JSON object: "code", then "detail", "contextSizeKib" and "contextLimitKib", each left
// out when absent. Compact, and the one writer of the form: the rejection of every AI command.
std::string write_ai_error_json(const AiError& error);

}  // namespace pelmor::ai

namespace pelmor::support {

class JsonWriter;

// The same writer, for a command whose body fails with an AiError: its rejection is this object.
template <>
struct JsonCodec<ai::AiError> {
  static void write(JsonWriter& writer, const ai::AiError& error);
  static std::size_t size_hint(const ai::AiError& error);
};

}  // namespace pelmor::support
