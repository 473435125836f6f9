#pragma once
// Runs one case of an AI record through the three ways a value reaches the readers: JSON text (the
// legacy configuration file), a parsed JSON value (a command's argument) and a TOML value (the
// configuration file). A case is written once, in JSON; its TOML is the same value as inline
// tables and arrays, so a row says once what every form must give.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ai/ai_json_text.h"
#include "settings/ai/ai_toml_codecs.h"
#include "support/json_record.h"

namespace pelmor::ai::testing {

enum Kind : unsigned { json_text = 1, json_value = 2, toml_value = 4, json_kinds = 3, every_kind = 7 };

struct Row {
  std::string json;
  std::string expected;  // "= " and the value written back as JSON, or the failure's text
  unsigned kinds = every_kind;
};

// The JSON value as inline TOML; none when it holds a null, which TOML has no word for.
inline std::optional<std::string> inline_toml(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object() && !value.is_array()) return value.dump();
  std::string out = value.is_object() ? "{ " : "[";
  bool first = true;
  for (const auto& [key, element] : value.items()) {
    const auto inner = inline_toml(element);
    if (!inner) return std::nullopt;
    if (!first) out.append(", ");
    first = false;
    if (value.is_object()) out.append(nlohmann::json(key).dump()).append(" = ");
    out.append(*inner);
  }
  if (value.is_object()) return first ? "{}" : out + " }";
  return out + "]";
}

template <typename T>
std::string written(const support::Decoded<T>& read) {
  return read ? "= " + support::write_json(*read) : read.error();
}

template <typename T>
std::string json_text_outcome(const std::string& text) {
  if constexpr (support::described_enum<T>) {
    auto document = support::parse_strict_json(text, {});
    if (!document) return document.error();
    return written(support::read_json<T>(*document));
  } else {
    return written(read_ai_json_text<T>(text));
  }
}

template <typename T>
std::string json_value_outcome(const std::string& text) {
  return written(support::read_json<T>(nlohmann::json::parse(text)));
}

// Reads the value of `value = {toml}`; a failure is its message, without the key and the place.
template <typename T>
std::string toml_outcome(const std::string& toml) {
  const auto root = support::parse_toml_text("value = " + toml);
  if (!root) return "syntax: " + root.error();
  T out{};
  const auto read = support::TomlCodec<T>::read_toml(*root->get("value"), out);
  if (!read) return read.error().message;
  return "= " + support::write_json(out);
}

template <typename T>
void expect_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    if (row.kinds & json_text) {
      EXPECT_EQ(json_text_outcome<T>(row.json), row.expected) << "JSON text " << row.json;
    }
    if (row.kinds & json_value) {
      EXPECT_EQ(json_value_outcome<T>(row.json), row.expected) << "JSON value " << row.json;
    }
    if ((row.kinds & toml_value) == 0) continue;
    const auto toml = inline_toml(nlohmann::ordered_json::parse(row.json));
    if (!toml) {
      ADD_FAILURE() << "a row with null has no TOML: " << row.json;
      continue;
    }
    EXPECT_EQ(toml_outcome<T>(*toml), row.expected) << "TOML " << *toml;
  }
}

// `values`, the array of every field's value, read with one element more: JSON refuses it with the
// length it has, TOML passes the surplus over.
template <typename T>
void expect_surplus_element_refused_by_json_only(const std::string& values) {
  const std::string read = json_value_outcome<T>(values);
  ASSERT_EQ(read.substr(0, 2), "= ") << read;
  const auto fields = nlohmann::json::parse(values).size();
  const std::string longer = values.substr(0, values.rfind(']')) + R"(,"surplus"])";
  expect_rows<T>({
      {longer, "invalid length " + std::to_string(fields + 1) + ", expected fewer elements in array", json_kinds},
      {longer, read, toml_value},
  });
}

// The record written as JSON: what a row expects of a successful read.
template <typename T>
std::string as_read(const T& value) {
  return "= " + support::write_json(value);
}

}  // namespace pelmor::ai::testing
