#pragma once
// What is known of the reasoning-effort levels a profile's model accepts. Stored as a table whose
// `status` says how far it is known and, for "supported" only, whose `levels` lists the levels.

#include <string>
#include <type_traits>
#include <vector>

#include "settings/ai/ai_enumerations.h"
#include "support/json_record.h"

namespace pelmor::ai {

// unknown: not yet asked; accepted: the model takes an effort without saying which; unsupported:
// it takes none; supported: it takes the listed levels.
enum class AiEffortStatus { unknown, accepted, unsupported, supported };

struct AiEffortCapability {
  AiEffortStatus status = AiEffortStatus::unknown;
  std::vector<AiReasoningPreference> levels;  // empty unless `status` is supported

  friend bool operator==(const AiEffortCapability&, const AiEffortCapability&) = default;
};

constexpr auto json_description(std::type_identity<AiEffortStatus>) {
  using enum AiEffortStatus;
  return support::enumeration<AiEffortStatus>(
      {{unknown, "unknown"}, {accepted, "accepted"}, {unsupported, "unsupported"}, {supported, "supported"}});
}

}  // namespace pelmor::ai

namespace pelmor::support {

// An object (a table in TOML) with `status` first; `levels` must be there for "supported" and, for
// every other status, absent (or null in JSON). Other keys are passed over. Also read from the pair
// [status, levels], where `levels` follows the same rule.
template <>
struct JsonCodec<ai::AiEffortCapability> {
  static ReadResult read(const nlohmann::json& value, ai::AiEffortCapability& out);
  static void write(JsonWriter& writer, const ai::AiEffortCapability& value);
  static std::size_t size_hint(const ai::AiEffortCapability& value);
};

// Its TOML side is in ai_toml_codecs.h.
template <>
struct TomlCodec<ai::AiEffortCapability>;

}  // namespace pelmor::support
