/*
 * Turns parsed JSON values into plain C++ values and words the failures for the codecs. Each
 * reader tests the JSON type first and the range or name second, so a wrong kind gives "invalid
 * type" and a right kind with a bad value gives "invalid value" or "unknown variant". Failures
 * travel back as text in std::unexpected, and find_argument adds the command and key. Nothing here
 * keeps state between calls.
 */
#include "json_record.h"

#include <charconv>

namespace pelmor::support {
namespace {

template <typename Number>
std::string number_text(Number value) {
  // Room for the longest results: 20 characters for a 64-bit integer, 24 for a double in shortest
  // form. to_chars writes no terminator, so the text ends at result.ptr.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A floating-point value always shows that it is one: 2 reads "2.0".
std::string float_text(double value) {
  std::string text = number_text(value);
  // An exponent already marks a float, so 1e+30 stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text.append(".0");
  return text;
}

std::unexpected<std::string> invalid_value(const nlohmann::json& found, std::string_view expected) {
  return std::unexpected("invalid value: " + describe_json_value(found) + ", expected " + std::string(expected));
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
std::string alternatives_text(std::span<const std::string_view> names) {
  std::string out = names.size() > 2 ? "one of " : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(names.size() == 2 ? " or " : ", ");
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

}  // namespace

// The position returned is an index into the caller's parallel tables of values or form readers,
// so those must keep the order of `wire_names`.
std::expected<std::size_t, std::string> variant_named(std::string_view name,
                                                      std::span<const std::string_view> wire_names) {
  for (std::size_t i = 0; i < wire_names.size(); ++i) {
    if (wire_names[i] == name) return i;
  }
  return std::unexpected("unknown variant `" + std::string(name) + "`, expected " + alternatives_text(wire_names));
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + number_text(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + number_text(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string: {
      std::string text = "string ";
      append_json_string(text, value.get_ref<const std::string&>());
      return text;
    }
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      break;  // only a parse with a callback makes one
  }
  return "null";
}

std::unexpected<std::string> invalid_type(const nlohmann::json& found, std::string_view expected) {
  return std::unexpected("invalid type: " + describe_json_value(found) + ", expected " + std::string(expected));
}

std::string missing_field_text(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// read_object passes the field's main key, even when the second occurrence came under its alias.
std::string duplicate_field_text(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string short_array_text(std::string_view record, std::size_t present, std::size_t fields) {
  return "invalid length " + number_text(present) + ", expected struct " + std::string(record) + " with " +
         number_text(fields) + (fields == 1 ? " element" : " elements");
}

std::string short_tagged_array_text(std::string_view record, std::size_t present) {
  return "invalid length " + number_text(present) + ", expected enum " + std::string(record) + " with 2 elements";
}

// `length` is the whole array's, not the excess: three elements for two fields read "invalid
// length 3".
std::string surplus_array_text(std::size_t length) {
  return "invalid length " + number_text(length) + ", expected fewer elements in array";
}

ReadResult read_unsigned(const nlohmann::json& value, std::uint64_t max, std::string_view word, std::uint64_t& out) {
  // This test comes first because is_number_integer() also holds for unsigned values, and one
  // above the int64 maximum would turn negative in the branch below.
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    // `out` is already overwritten when this fails, so callers use it only after success, as
    // IntegerCodec does.
    if (out > max) return invalid_value(value, word);
    return {};
  }
  // A negative integer: parsed JSON holds the non-negative ones as unsigned.
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // The sign is tested before the cast: -1 would become 2^64-1 and pass when `max` is the uint64
    // maximum.
    if (number < 0 || static_cast<std::uint64_t>(number) > max) return invalid_value(value, word);
    out = static_cast<std::uint64_t>(number);
    return {};
  }
  return invalid_type(value, word);
}

ReadResult read_signed(const nlohmann::json& value, std::int64_t min, std::int64_t max, std::string_view word,
                       std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Compared as unsigned, before narrowing: for an int32 field 3000000000 exceeds 2147483647 and
    // fails. `min` needs no test here as long as it is not above zero, and `max` must not be
    // negative.
    if (number > static_cast<std::uint64_t>(max)) return invalid_value(value, word);
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    if (out < min || out > max) return invalid_value(value, word);
    return {};
  }
  return invalid_type(value, word);
}

// Accepts "Meld" or {"Meld": null} alike. {"Meld": 1} fails with "invalid type: integer `1`,
// expected unit".
std::expected<std::size_t, std::string> read_variant(const nlohmann::json& value,
                                                     std::span<const std::string_view> wire_names) {
  if (value.is_string()) return variant_named(value.get_ref<const std::string&>(), wire_names);
  if (!value.is_object()) return invalid_type(value, "string or map");
  if (value.size() != 1) return invalid_value(value, "map with a single key");
  const auto member = value.begin();
  auto variant = variant_named(member.key(), wire_names);
  // An unknown name is reported ahead of a wrong content, since the content is checked only once
  // the name matched.
  if (variant && !member.value().is_null()) return invalid_type(member.value(), "unit");
  return variant;
}

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

// The pointer refers into `payload`, which must outlive it. A key present with JSON null gives a
// pointer to that null, not nullptr, so the codec decides whether null is acceptable.
std::expected<const nlohmann::json*, std::string> find_argument(const nlohmann::json& payload, std::string_view command,
                                                                std::string_view key, bool optional) {
  const auto fail = [&](const std::string& detail) {
    return std::unexpected(argument_error_text(command, key, detail));
  };
  // Refused even for an optional argument, before the payload is looked at.
  if (key.empty()) {
    return fail("command " + std::string(command) + " has an argument with no name with a non-optional value");
  }
  const auto member = payload.find(key);  // end() also when the payload is no object
  if (member == payload.end()) {
    if (optional) return nullptr;
    return fail("command " + std::string(command) + " missing required key " + std::string(key));
  }
  return &*member;
}

// No conversion from other types; on failure `out` keeps its value.
ReadResult JsonCodec<std::string>::read(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get_ref<const std::string&>();
  return {};
}

ReadResult JsonCodec<bool>::read(const nlohmann::json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return {};
}

// Integers are accepted too, so 2 reads as 2.0; beyond 2^53 they may be rounded.
ReadResult JsonCodec<double>::read(const nlohmann::json& value, double& out) {
  if (!value.is_number()) return invalid_type(value, "f64");
  out = value.get<double>();
  return {};
}

}  // namespace pelmor::support
