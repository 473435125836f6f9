/*
 * Reads and writes an effort capability as JSON and TOML, where the status decides whether levels
 * go with it. Both readers take a keyed form or a two-element array, and both store the status
 * before they call the levels helper, which branches on it. The writers produce only the keyed
 * form. TOML errors from inside an element or a key are wrapped with its index or name on the way
 * out.
 */
#include "settings/ai/ai_effort_capability.h"

#include <array>
#include <string_view>

#include "settings/ai/ai_toml_codecs.h"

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

// A one-element array gives "invalid length 1, expected adjacently tagged enum
// AiEffortCapability".
std::string short_pair_text(std::size_t length) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected_text);
}

// The pair's first element: the status text itself, never the one-entry form.
std::expected<AiEffortStatus, std::string> pair_status(const std::string& text) {
  auto variant = variant_named(text, description_of<AiEffortStatus>.wire_names);
  if (!variant) return std::unexpected(std::move(variant.error()));
  // The cast takes the name's index as the enumerator, so the wire names must stay in the
  // enumerators' order.
  return static_cast<AiEffortStatus>(*variant);
}

// `levels` for the status already read; nullptr when the key is absent.
ReadResult read_json_levels(const nlohmann::json* levels, AiEffortCapability& out) {
  // Cleared for every status, so that an object used for an earlier read keeps no old levels.
  out.levels.clear();
  if (out.status == AiEffortStatus::supported) {
    if (levels == nullptr) return std::unexpected(missing_field_text("levels"));
    return JsonCodec<Levels>::read(*levels, out.levels);
  }
  // Without the supported status a null counts as absent, but an empty array is still refused.
  if (levels != nullptr && !levels->is_null()) {
    // Supported has returned above; the index relies on the other three statuses being numbered 0
    // to 2 in the order of the texts.
    return invalid_type(*levels, unit_variant_texts[static_cast<std::size_t>(out.status)]);
  }
  return {};
}

// As above; TOML has no unit value, so only "supported" takes a `levels` at all.
TomlReadResult read_toml_levels(const toml::node* levels, const toml::node& capability, AiEffortCapability& out) {
  out.levels.clear();
  if (out.status == AiEffortStatus::supported) {
    // With no levels node to point at, the error is placed on the whole capability.
    if (levels == nullptr) return toml_failure(capability, missing_field_text("levels"));
    return TomlCodec<Levels>::read_toml(*levels, out.levels);
  }
  if (levels != nullptr) return toml_invalid_type(*levels, unit_variant_texts[static_cast<std::size_t>(out.status)]);
  return {};
}

ReadResult read_json_pair(const nlohmann::json& pair, AiEffortCapability& out) {
  // Both length checks come before any element is read, as indexing a const JSON array past its
  // end is undefined. Three elements with a bad status are therefore refused for their length.
  if (pair.size() < 2) return std::unexpected(short_pair_text(pair.size()));
  if (pair.size() > 2) return std::unexpected(surplus_array_text(pair.size()));
  if (!pair[0].is_string()) return invalid_type(pair[0], "variant identifier");
  auto status = pair_status(pair[0].get_ref<const std::string&>());
  if (!status) return std::unexpected(std::move(status.error()));
  // Stored before the levels are read, so a failure there leaves out partly changed; its content
  // counts only on success.
  out.status = *status;
  return read_json_levels(&pair[1], out);
}

// Elements past the pair are passed over, as in every TOML array form.
TomlReadResult read_toml_pair(const toml::array& pair, AiEffortCapability& out) {
  if (pair.size() < 2) return toml_failure(pair, short_pair_text(pair.size()));
  const auto* text = pair[0].as_string();
  if (text == nullptr)
    return std::unexpected(toml_error_inside(toml_invalid_type(pair[0], "variant identifier").error(), 0));
  auto status = pair_status(text->get());
  if (!status) return std::unexpected(toml_error_inside(toml_failure(pair[0], std::move(status.error())).error(), 0));
  out.status = *status;
  // The second element exists here, so its pointer is never null and a status without levels is
  // refused. The TOML pair thus works only for supported, while the JSON pair also takes another
  // status followed by null.
  auto read = read_toml_levels(&pair[1], pair, out);
  if (!read) return std::unexpected(toml_error_inside(std::move(read.error()), 1));
  return {};
}

}  // namespace

ReadResult JsonCodec<AiEffortCapability>::read(const nlohmann::json& value, AiEffortCapability& out) {
  if (value.is_array()) return read_json_pair(value, out);
  if (!value.is_object()) return invalid_type(value, expected_text);
  const auto status = value.find("status");
  if (status == value.end()) return std::unexpected(missing_field_text("status"));
  if (auto read = JsonCodec<AiEffortStatus>::read(*status, out.status); !read) return read;
  const auto levels = value.find("levels");
  // Looked up by key after the status, so the order of the keys in the object does not matter, and
  // keys other than these two are not looked at.
  return read_json_levels(levels == value.end() ? nullptr : &*levels, out);
}

void JsonCodec<AiEffortCapability>::write(JsonWriter& writer, const AiEffortCapability& value) {
  writer.begin_object();
  writer.key("status");
  JsonCodec<AiEffortStatus>::write(writer, value.status);
  // Levels held under another status are dropped, since the reader would refuse them there.
  if (value.status == AiEffortStatus::supported) {
    writer.key("levels");
    JsonCodec<Levels>::write(writer, value.levels);
  }
  writer.end_object();
}

std::size_t JsonCodec<AiEffortCapability>::size_hint(const AiEffortCapability& value) {
  // Levels are counted even where write leaves them out, so this is an estimate and not the exact
  // length.
  return 24 + JsonCodec<AiEffortStatus>::size_hint(value.status) + JsonCodec<Levels>::size_hint(value.levels);
}

TomlReadResult TomlCodec<AiEffortCapability>::read_toml(const toml::node& value, AiEffortCapability& out) {
  if (const auto* pair = value.as_array()) return read_toml_pair(*pair, out);
  const auto* table = value.as_table();
  if (table == nullptr) return toml_invalid_type(value, expected_text);
  const auto* status = table->get("status");
  if (status == nullptr) return toml_failure(value, missing_field_text("status"));
  if (auto read = TomlCodec<AiEffortStatus>::read_toml(*status, out.status); !read) {
    return std::unexpected(toml_error_inside(std::move(read.error()), "status"));
  }
  const auto* levels = table->get("levels");
  auto read = read_toml_levels(levels, value, out);
  // Only an error about an existing levels node is wrapped with the key; a missing one was already
  // reported on the table itself.
  if (!read && levels != nullptr) return std::unexpected(toml_error_inside(std::move(read.error()), "levels"));
  return read;
}

void TomlCodec<AiEffortCapability>::write_toml(TomlWriter& writer, const TomlPath& path,
                                               const AiEffortCapability& value) {
  toml_write_table(writer, path, false, [&](const auto& entry) {
    // Both entries are plain values, so the callback that takes a path has nothing to write.
    const auto none = [](const TomlPath&) {};
    entry(
        "status", TomlForm::value,
        [&](std::string_view key) { writer.value(key, TomlCodec<AiEffortStatus>::toml_value(value.status)); }, none);
    // The table then holds the status alone, which the reader requires of a status without levels,
    // TOML having no null to put there.
    if (value.status != AiEffortStatus::supported) return;
    entry(
        "levels", TomlForm::value,
        [&](std::string_view key) { writer.value(key, TomlCodec<Levels>::toml_value(value.levels)); }, none);
  });
}

}  // namespace pelmor::support
