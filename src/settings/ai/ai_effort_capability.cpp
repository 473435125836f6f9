#include "settings/ai/ai_effort_capability.h"

#include <array>
#include <string_view>

namespace pelmor::support {
namespace {

using ai::AiEffortCapability;
using ai::AiEffortStatus;
using Levels = std::vector<ai::AiReasoningPreference>;

constexpr std::string_view expected_text = "adjacently tagged enum AiEffortCapability";

// What a status without levels stands for in the type error of a `levels` value it cannot take.
constexpr std::array<std::string_view, 3> unit_variant_texts = {
    "unit variant AiEffortCapability::Unknown",
    "unit variant AiEffortCapability::Accepted",
    "unit variant AiEffortCapability::Unsupported",
};

}  // namespace

ReadResult JsonCodec<AiEffortCapability>::read(const nlohmann::json& value, AiEffortCapability& out) {
  if (!value.is_object()) return invalid_type(value, expected_text);
  const auto status = value.find("status");
  if (status == value.end()) return std::unexpected(missing_field_text("status"));
  if (auto read = JsonCodec<AiEffortStatus>::read(*status, out.status); !read) return read;
  const auto levels = value.find("levels");
  out.levels.clear();
  if (out.status == AiEffortStatus::supported) {
    if (levels == value.end()) return std::unexpected(missing_field_text("levels"));
    return JsonCodec<Levels>::read(*levels, out.levels);
  }
  if (levels != value.end() && !levels->is_null()) {
    return invalid_type(*levels, unit_variant_texts[static_cast<std::size_t>(out.status)]);
  }
  return {};
}

void JsonCodec<AiEffortCapability>::write(JsonWriter& writer, const AiEffortCapability& value) {
  writer.begin_object();
  writer.key("status");
  JsonCodec<AiEffortStatus>::write(writer, value.status);
  if (value.status == AiEffortStatus::supported) {
    writer.key("levels");
    JsonCodec<Levels>::write(writer, value.levels);
  }
  writer.end_object();
}

std::size_t JsonCodec<AiEffortCapability>::size_hint(const AiEffortCapability& value) {
  return 24 + JsonCodec<AiEffortStatus>::size_hint(value.status) + JsonCodec<Levels>::size_hint(value.levels);
}

TomlReadResult TomlCodec<AiEffortCapability>::read_toml(const toml::node& value, AiEffortCapability& out) {
  const auto* table = value.as_table();
  if (table == nullptr) return toml_invalid_type(value, expected_text);
  const auto* status = table->get("status");
  if (status == nullptr) return toml_failure(value, missing_field_text("status"));
  if (auto read = TomlCodec<AiEffortStatus>::read_toml(*status, out.status); !read) {
    return std::unexpected(toml_error_inside(std::move(read.error()), "status"));
  }
  const auto* levels = table->get("levels");
  out.levels.clear();
  if (out.status == AiEffortStatus::supported) {
    if (levels == nullptr) return toml_failure(value, missing_field_text("levels"));
    auto read = TomlCodec<Levels>::read_toml(*levels, out.levels);
    if (!read) return std::unexpected(toml_error_inside(std::move(read.error()), "levels"));
    return {};
  }
  if (levels != nullptr) {
    auto failure = toml_invalid_type(*levels, unit_variant_texts[static_cast<std::size_t>(out.status)]);
    return std::unexpected(toml_error_inside(std::move(failure.error()), "levels"));
  }
  return {};
}

void TomlCodec<AiEffortCapability>::write_toml(TomlWriter& writer, const TomlPath& path,
                                               const AiEffortCapability& value) {
  toml_write_table(writer, path, false, [&](const auto& entry) {
    const auto none = [](const TomlPath&) {};
    entry(
        "status", TomlForm::value,
        [&](std::string_view key) { writer.value(key, TomlCodec<AiEffortStatus>::toml_value(value.status)); }, none);
    if (value.status != AiEffortStatus::supported) return;
    entry(
        "levels", TomlForm::value,
        [&](std::string_view key) { writer.value(key, TomlCodec<Levels>::toml_value(value.levels)); }, none);
  });
}

}  // namespace pelmor::support
