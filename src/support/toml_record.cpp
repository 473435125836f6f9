/*
 * Reads scalars and enumeration values from toml++ nodes, builds the errors for those that do not
 * fit, and collects the text of a record being written. The scalar readers set their out parameter
 * only on success. A failure starts in toml_failure with a message and a position, gains its key
 * from toml_error_inside as it passes outwards, and becomes one line in toml_error_text. On the
 * writing side TomlWriter appends to one buffer and remembers one failure, and take hands over one
 * or the other.
 */
#include "toml_record.h"

#include <algorithm>
#include <sstream>

#include "toml_edit_render.h"

namespace pelmor::support {
namespace {

std::string number_text(std::uint64_t value) { return std::to_string(value); }

// A date or time as TOML writes it.
template <typename Value>
std::string described_as(std::string_view kind, const Value& value) {
  std::ostringstream text;
  text << value;
  return std::string(kind) + " `" + text.str() + "`";
}

// A value's kind in the enumeration reader's words.
std::string_view toml_type_name(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::array:
      return "array";
    case toml::node_type::table:
      return "table";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "datetime";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// For a value of the right type outside its range, such as -1 for an unsigned field;
// toml_invalid_type serves a value of the wrong type.
std::unexpected<TomlReadError> toml_invalid_value(const toml::node& found, std::string_view expected) {
  return toml_failure(found, "invalid value: " + describe_toml_value(found) + ", expected " + std::string(expected));
}

}  // namespace

std::string toml_error_text(const TomlReadError& error) {
  std::string text = error.message;
  // The key is empty when the failure lies in the root table itself, as with a missing field of
  // the outermost record.
  if (!error.key.empty()) text.append(" for key `").append(error.key).append("`");
  text.append(" at line ").append(number_text(error.position.line));
  text.append(", column ").append(number_text(error.position.column));
  return text;
}

// Each enclosing level puts its key in front, so the path grows from the inside out. An index
// follows its key without a dot: "profiles" before "[0].name" gives "profiles[0].name", and "ai"
// before that gives "ai.profiles[0].name".
TomlReadError toml_error_inside(TomlReadError error, std::string_view key) {
  std::string path(key);
  if (!error.key.empty() && error.key.front() != '[') path.push_back('.');
  error.key = path + error.key;
  return error;
}

TomlReadError toml_error_inside(TomlReadError error, std::size_t index) {
  // Index 0 before "name" gives "[0].name", before "[1]" gives "[0][1]", and before an empty key
  // just "[0]".
  error.key = "[" + number_text(index) + "]" + (error.key.empty() || error.key.front() == '[' ? "" : ".") + error.key;
  return error;
}

// Scalars that JSON also has go through describe_json_value, so both formats report them in the
// same words. Dates and times have no JSON type and are shown as TOML writes them.
std::string describe_toml_value(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string:
      return describe_json_value(nlohmann::json(value.as_string()->get()));
    case toml::node_type::integer:
      return describe_json_value(nlohmann::json(value.as_integer()->get()));
    case toml::node_type::floating_point:
      return describe_json_value(nlohmann::json(value.as_floating_point()->get()));
    case toml::node_type::boolean:
      return describe_json_value(nlohmann::json(value.as_boolean()->get()));
    case toml::node_type::date:
      return described_as("date", value.as_date()->get());
    case toml::node_type::time:
      return described_as("time", value.as_time()->get());
    case toml::node_type::date_time:
      return described_as("date-time", value.as_date_time()->get());
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::table:
      return "map";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// The position comes from `at`, so pass the node the message is about. The key stays empty for
// toml_error_inside to fill in.
std::unexpected<TomlReadError> toml_failure(const toml::node& at, std::string message) {
  return std::unexpected(TomlReadError{.message = std::move(message), .position = at.source().begin});
}

std::unexpected<TomlReadError> toml_invalid_type(const toml::node& found, std::string_view expected) {
  return toml_failure(found, "invalid type: " + describe_toml_value(found) + ", expected " + std::string(expected));
}

TomlReadResult toml_read_unsigned(const toml::node& value, std::uint64_t max, std::string_view word,
                                  std::uint64_t& out) {
  const auto* integer = value.as_integer();
  if (integer == nullptr) return toml_invalid_type(value, word);
  const std::int64_t number = integer->get();
  // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and let it
  // pass when max is the full 64-bit range.
  if (number < 0 || static_cast<std::uint64_t>(number) > max) return toml_invalid_value(value, word);
  out = static_cast<std::uint64_t>(number);
  return {};
}

TomlReadResult toml_read_signed(const toml::node& value, std::int64_t min, std::int64_t max, std::string_view word,
                                std::int64_t& out) {
  const auto* integer = value.as_integer();
  if (integer == nullptr) return toml_invalid_type(value, word);
  const std::int64_t number = integer->get();
  // Both bounds are allowed values. TomlIntegerCodec narrows the result afterwards and relies on
  // this test to lose nothing: for 32 bits, 2147483647 passes and 2147483648 fails.
  if (number < min || number > max) return toml_invalid_value(value, word);
  out = number;
  return {};
}

// The result is an index into wire_names, which the enumeration codec casts straight to the
// enumerator, so the names must stand in the order of the enumerators, counted from 0.
std::expected<std::size_t, TomlReadError> toml_read_variant(const toml::node& value,
                                                            std::span<const std::string_view> wire_names) {
  const auto named = [&](std::string_view name) -> std::expected<std::size_t, TomlReadError> {
    auto variant = variant_named(name, wire_names);
    if (!variant) return toml_failure(value, std::move(variant.error()));
    return *variant;
  };
  if (const auto* text = value.as_string()) return named(text->get());
  const auto* table = value.as_table();
  if (table == nullptr) return toml_failure(value, "wanted string or table");
  if (table->empty()) return toml_failure(value, "wanted exactly 1 element, found 0 elements");
  if (table->size() > 1) return toml_failure(value, "wanted exactly 1 element, more than 1 element");
  // The iterator holds the entry it points at: keep it while the entry is used.
  const auto entry = table->begin();
  // The name is checked before what it holds, so an unknown name is reported even when its value
  // is wrong too.
  auto variant = named(entry->first.str());
  if (!variant) return variant;
  const toml::node& unit = entry->second;
  if (const auto* array = unit.as_array()) {
    if (array->empty()) return variant;
    // [[themeMode.Dark]] makes an array of tables and gets the first wording; Dark = [1] gets the
    // second.
    return toml_failure(unit, array->is_array_of_tables() ? "expected empty array" : "expected empty table");
  }
  if (const auto* inner = unit.as_table()) {
    if (inner->empty()) return variant;
    return toml_failure(unit, "expected empty table");
  }
  return toml_failure(unit, "expected table, found " + std::string(toml_type_name(unit)));
}

// Puts a blank line before each header except one that opens the text.
void TomlWriter::begin_section() {
  if (!out_.empty()) out_.push_back('\n');
}

void TomlWriter::header(const TomlPath& path) {
  begin_section();
  out_.append("[").append(toml_render_key_path(path)).append("]\n");
}

void TomlWriter::array_header(const TomlPath& path) {
  begin_section();
  out_.append("[[").append(toml_render_key_path(path)).append("]]\n");
}

// The line belongs to whichever header was written last, so a table's values must be written
// before its sections; toml_write_table visits them in that order.
void TomlWriter::value(std::string_view key, const toml::node& value) {
  out_.append(toml_render_key(key)).append(" = ").append(toml_render_value(value)).append("\n");
}

// Later failures are dropped. Writing may go on after one, since take then returns the failure and
// not the text.
void TomlWriter::fail(const TomlPath& path, std::string_view what) {
  if (!failure_) failure_ = "`" + toml_render_key_path(path) + "` " + std::string(what);
}

// Moves the result out, so call it once, after the last write.
std::expected<std::string, std::string> TomlWriter::take() {
  if (failure_) return std::unexpected(std::move(*failure_));
  return std::move(out_);
}

TomlReadResult TomlCodec<std::string>::read_toml(const toml::node& value, std::string& out) {
  const auto* text = value.as_string();
  if (text == nullptr) return toml_invalid_type(value, "a string");
  out = text->get();
  return {};
}

TomlReadResult TomlCodec<bool>::read_toml(const toml::node& value, bool& out) {
  const auto* boolean = value.as_boolean();
  if (boolean == nullptr) return toml_invalid_type(value, "a boolean");
  out = boolean->get();
  return {};
}

TomlReadResult TomlCodec<double>::read_toml(const toml::node& value, double& out) {
  if (const auto* number = value.as_floating_point()) {
    out = number->get();
    return {};
  }
  if (const auto* integer = value.as_integer()) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    out = static_cast<double>(integer->get());
    return {};
  }
  return toml_invalid_type(value, "f64");
}

// Relies on toml::parse throwing on a syntax error and turns that into the error value; other
// exceptions, such as running out of memory, pass through.
std::expected<toml::table, std::string> parse_toml_text(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(std::string(error.description()) + " at line " + number_text(error.source().begin.line) +
                           ", column " + number_text(error.source().begin.column));
  }
}

// The pointers lead into `table`, so use the result only while the table exists unchanged.
std::vector<std::pair<const toml::key*, const toml::node*>> toml_record_codec::entries_in_document_order(
    const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  entries.reserve(table.size());
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
    const auto& left = a.second->source().begin;
    const auto& right = b.second->source().begin;
    return std::pair(left.line, left.column) < std::pair(right.line, right.column);
  });
  return entries;
}

}  // namespace pelmor::support
