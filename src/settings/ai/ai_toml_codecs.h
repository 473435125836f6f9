#pragma once
// The TOML side of the AI records' own codecs, for the code that reads or writes the AI block as
// TOML; the records' headers declare only their JSON side, so that their users see nothing of TOML.

#include <cstdint>
#include <limits>
#include <optional>

#include "settings/ai/ai_usage_record.h"
#include "support/toml_record.h"

namespace pelmor::ai {
struct AiEffortCapability;
}

namespace pelmor::support {

template <>
struct TomlCodec<ai::AiEffortCapability> {
  static TomlReadResult read_toml(const toml::node& value, ai::AiEffortCapability& out);
  static TomlForm toml_form(const ai::AiEffortCapability&) { return TomlForm::table; }
  static void write_toml(TomlWriter& writer, const TomlPath& path, const ai::AiEffortCapability& value);
};

template <>
struct TomlFieldCodec<ai::UsageCountCodec> {
  static TomlReadResult read_toml(const toml::node& value, std::uint64_t& out) {
    return TomlCodec<std::uint64_t>::read_toml(value, out);
  }
  static TomlForm toml_form(std::uint64_t) { return TomlForm::value; }
  static toml::value<std::int64_t> toml_value(std::uint64_t value) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return toml::value<std::int64_t>(static_cast<std::int64_t>(value > largest ? largest : value));
  }
};

template <>
struct TomlFieldCodec<ai::OptionalUsageCountCodec> {
  using Count = TomlFieldCodec<ai::UsageCountCodec>;
  static TomlReadResult read_toml(const toml::node& value, std::optional<std::uint64_t>& out) {
    return Count::read_toml(value, out.emplace());
  }
  static TomlForm toml_form(const std::optional<std::uint64_t>& value) {
    return value ? TomlForm::value : TomlForm::absent;
  }
  // Asked only after toml_form said the value is there.
  static toml::value<std::int64_t> toml_value(const std::optional<std::uint64_t>& value) {
    return Count::toml_value(*value);  // NOLINT(bugprone-unchecked-optional-access)
  }
};

}  // namespace pelmor::support
